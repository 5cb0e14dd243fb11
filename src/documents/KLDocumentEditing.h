#pragma once

// KLDocumentEditing: the user's editing of a document, for any caller, with a
// window or without one. Both document kinds have one (editing()), made when
// first asked for; each kind adds its own rules and gestures.
//
// - Every change of the document's followed keys and of its records'
//   editable keys is an undo step (KLChangeTracker), named for the key
//   where the configuration names it.
// - Records are added and removed as gestures: insertRecords() and
//   removeRecords() are each one undo step, named by the caller's gesture.
// - Signals tell whoever shows the document, on the main thread, as the
//   change happens:
//   recordsFollowed  records entered the list: before their changes count
//                    (a window prepares them, such as giving a converter);
//   recordsLeft      records left the list;
//   recordsInserted  every insertion made here, the user's and undo's (a
//                    window selects what came).
// - The change listener (one, the window that shows the document) hears each
//   change of a followed key of the document or of a record, by the user or
//   by undo or redo, with the old value, after the kind's rules. A plain
//   call, not a signal: a ripple over a hundred thousand notes and its undo
//   tell it of every note moved, and a signal's dispatch would cost a tenth
//   of the edit.
//
// Main thread only; the document owns it and outlives it.

#include "KLDocument.h"
#include "platform/KLChangeTracker.h"

#include <QObject>

#include <functional>

class KLUndoManager;

class KLDocumentEditing : public QObject {
  Q_OBJECT

 public:
  KLDocumentEditing(KLDocument& document, KLChangeTracker::Configuration configuration);
  ~KLDocumentEditing() override;

  KLUndoManager& undoManager() const;
  bool isTracking(const KLObservable* record) const { return tracker_.isTracking(record); }

  // Inserts `records` at `indexes` (appended when none), as one undo step
  // named `actionName`; undo removes them.
  void insertRecords(const KLObjectList& records, const QString& actionName, const QList<qsizetype>& indexes = {});
  // Removes `records` as one undo step named `actionName`; undo puts each
  // back where it was.
  void removeRecords(const KLObjectList& records, const QString& actionName);

  using ChangeListener = std::function<void(KLObservable* object, const QString& key, const QVariant& previous)>;
  void setChangeListener(ChangeListener listener) { changeListener_ = std::move(listener); }

 Q_SIGNALS:
  void recordsFollowed(const KLObjectList& records);
  void recordsLeft(const KLObjectList& records);
  void recordsInserted(const KLObjectList& records);

 protected:
  // Starts tracking; the subclass calls it once it is ready to hear changes.
  void start();
  // Each tracked change, before the listener hears it: where a subclass's
  // rules hook in.
  virtual void trackedChange(KLObservable* object, const QString& key, const QVariant& previous);

 private:
  KLDocument& document_;
  KLChangeTracker tracker_;
  ChangeListener changeListener_;
};
