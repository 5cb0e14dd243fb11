#include "KLDocumentEditing.h"

#include "platform/KLUndoManager.h"

KLDocumentEditing::KLDocumentEditing(KLDocument& document, KLChangeTracker::Configuration configuration)
    : document_(document), tracker_(document, document.undoManager(), std::move(configuration)) {
  tracker_.recordsAdded = [this](const KLObjectList& records) { Q_EMIT recordsFollowed(records); };
  tracker_.recordsRemoved = [this](const KLObjectList& records) { Q_EMIT recordsLeft(records); };
  tracker_.inserted = [this](const KLObjectList& records) { Q_EMIT recordsInserted(records); };
  tracker_.changed = [this](KLObservable* object, const QString& key, const QVariant& previous) {
    trackedChange(object, key, previous);
    if (changeListener_) changeListener_(object, key, previous);
  };
}

KLDocumentEditing::~KLDocumentEditing() = default;

KLUndoManager& KLDocumentEditing::undoManager() const { return document_.undoManager(); }

void KLDocumentEditing::start() { tracker_.start(); }

void KLDocumentEditing::trackedChange(KLObservable*, const QString&, const QVariant&) {}

void KLDocumentEditing::insertRecords(const KLObjectList& records, const QString& actionName,
                                      const QList<qsizetype>& indexes) {
  if (records.isEmpty()) return;
  tracker_.insertRecords(records, indexes);
  undoManager().setActionName(actionName);
}

void KLDocumentEditing::removeRecords(const KLObjectList& records, const QString& actionName) {
  if (records.isEmpty()) return;
  tracker_.removeRecords(records);
  undoManager().setActionName(actionName);
}
