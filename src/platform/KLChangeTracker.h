#pragma once

// KLChangeTracker: every change made to a document becomes an undo step.
//
// Configured with the owner (a document), its undo manager, the key of its
// list of records, the record keys to follow, the owner's own keys to follow
// and the names of the steps by key:
// - Records that enter the list are followed, records that leave it are not;
//   recordsAdded and recordsRemoved tell the owner's editing first and last,
//   so that whoever shows the records can prepare one before its changes
//   count (give it a converter) and let it go after.
// - Each change of a followed key registers a step that sets the old value
//   back, also while undoing or redoing (the step's opposite), unless the
//   undo manager's registration is disabled: a gesture that records its
//   changes its own way disables it around them. A change made
//   by the user (not while undoing or redoing) names the step after its key
//   (actionNames; a key without a name leaves the step unnamed).
// - changed() is then told of every change of a followed key, the user's
//   and those undo and redo make, with the old value: editing rules hook in
//   there and must themselves leave undo and redo alone (the undo manager's
//   isUndoing() and isRedoing()).
// - insertRecords() and removeRecords() change the list as steps that undo
//   each other: removed records go back where they were. inserted() is told
//   of every insertion they make, the user's and undo's, so that a window can
//   select what came back.
// - The tracker registers its list steps under its own identity: detaching
//   removes them (removeAllActions()).
//
// Main thread only; the owner must outlive the tracker.

#include "KLKeySet.h"
#include "KLObservable.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class KLUndoManager;

class KLChangeTracker final : public KLObserver {
 public:
  struct Configuration {
    QString listKey;
    QStringList recordKeys;
    QStringList ownerKeys;
    QHash<QString, QString> actionNames;
  };

  KLChangeTracker(KLObservable& owner, KLUndoManager& undoManager, Configuration configuration);
  ~KLChangeTracker() override;
  KLChangeTracker(const KLChangeTracker&) = delete;
  KLChangeTracker& operator=(const KLChangeTracker&) = delete;

  bool isTracking(const KLObservable* record) const { return tracked_.count(record) != 0; }

  // Starts following the owner and the records it has now; recordsAdded is
  // told of them.
  void start();

  // Inserts records into the list at `indexes` (appended when empty), as one
  // step whose undo removes them.
  void insertRecords(const KLObjectList& records, QList<qsizetype> indexes = {});
  // Removes records from the list, as one step whose undo puts them back.
  void removeRecords(const KLObjectList& records);
  // Drops every step the tracker registered for list changes.
  void removeAllActions();

  std::function<void(const KLObjectList&)> recordsAdded;
  std::function<void(const KLObjectList&)> recordsRemoved;
  std::function<void(const KLObjectList&)> inserted;
  std::function<void(KLObservable* object, const QString& key, const QVariant& oldValue)> changed;

  void observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange& change,
                              KLObservationContext context) override;

 private:
  void follow(const KLObjectList& records);
  void unfollow(const KLObjectList& records);
  void listChanged(const KLChange& change);
  const QString* actionNameFor(const QString& key);
  void valueChanged(KLObservable* object, const QString& key, const KLChange& change);

  KLObservable& owner_;
  KLUndoManager& undo_;
  Configuration configuration_;
  KLKeySet recordKeys_;
  std::vector<std::pair<QString, const QString*>> actionNames_;  // remembered lookups
  bool started_ = false;
  // The records followed, by identity, held while followed.
  std::unordered_map<const KLObservable*, KLObjectPtr> tracked_;
};
