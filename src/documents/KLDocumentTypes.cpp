#include "KLDocumentTypes.h"

#include "KLEditorNotesDocument.h"
#include "KLSceneTimingsDocument.h"

void KLDocumentTypes::registerWith(KLDocumentController& controller) {
  controller.registerDocumentType(kEditorNotes, kEditorNotesExtension,
                                  [] { return std::make_shared<KLEditorNotesDocument>(); });
  controller.registerDocumentType(kSceneTimings, kSceneTimingsExtension,
                                  [] { return std::make_shared<KLSceneTimingsDocument>(); });
}
