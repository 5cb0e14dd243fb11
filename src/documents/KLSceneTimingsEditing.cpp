#include "KLSceneTimingsEditing.h"

#include "KLSceneTimingsDocument.h"

namespace {

using DocumentKeys = KLSceneTimingsDocument::Keys;

KLChangeTracker::Configuration trackedKeys() {
  return {DocumentKeys::sceneTimings,
          KLSceneTiming::editableKeys(),
          {DocumentKeys::programName, DocumentKeys::programDescrip},
          {{DocumentKeys::programName, QStringLiteral("Program Name")},
           {DocumentKeys::programDescrip, QStringLiteral("Program Notes")}}};
}

KLObjectList objectList(const KLSceneTimingList& scenes) { return KLObjectList(scenes.begin(), scenes.end()); }

}  // namespace

KLSceneTimingsEditing::KLSceneTimingsEditing(KLSceneTimingsDocument& document)
    : KLDocumentEditing(document, trackedKeys()) {
  start();
}

KLSceneTimingsEditing::~KLSceneTimingsEditing() = default;

void KLSceneTimingsEditing::addScenes(const KLSceneTimingList& scenes, const QList<qsizetype>& indexes) {
  insertRecords(objectList(scenes), scenes.size() == 1 ? QStringLiteral("New Scene") : QStringLiteral("New Scenes"),
                indexes);
}

void KLSceneTimingsEditing::removeScenes(const KLSceneTimingList& scenes) {
  removeRecords(objectList(scenes), scenes.size() == 1 ? QStringLiteral("Remove Scene") : QStringLiteral("Remove Scenes"));
}
