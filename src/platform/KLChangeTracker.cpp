#include "KLChangeTracker.h"

#include "KLUndoManager.h"

#include <unordered_set>

namespace {

// Observation channels: the owner's list, and values (owner's and records').
const char kListChannel = 0;
const char kValueChannel = 0;

}  // namespace

KLChangeTracker::KLChangeTracker(KLObservable& owner, KLUndoManager& undoManager, Configuration configuration)
    : owner_(owner),
      undo_(undoManager),
      configuration_(std::move(configuration)),
      recordKeys_(QSet<QString>(configuration_.recordKeys.begin(), configuration_.recordKeys.end())) {}

KLChangeTracker::~KLChangeTracker() {
  // The window's hooks are not told while the tracker goes.
  recordsRemoved = nullptr;
  removeAllObservations();
  tracked_.clear();
  undo_.removeAllActionsWithTarget(this);
}

void KLChangeTracker::start() {
  if (started_) return;
  started_ = true;
  for (const QString& key : configuration_.ownerKeys) owner_.addObserver(this, key, KLObserving::Old, &kValueChannel);
  owner_.addObserver(this, configuration_.listKey, KLObserving::New | KLObserving::Old | KLObserving::Initial,
                     &kListChannel);
}

void KLChangeTracker::removeAllActions() { undo_.removeAllActionsWithTarget(this); }

void KLChangeTracker::observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange& change,
                                             KLObservationContext context) {
  if (context == &kListChannel) {
    listChanged(change);
  } else if (context == &kValueChannel) {
    valueChanged(object, keyPath, change);
  }
}

void KLChangeTracker::listChanged(const KLChange& change) {
  switch (change.kind) {
    case KLChangeKind::Setting: {
      // The whole list (also the first notice): records that left are no
      // longer followed, new ones are.
      const KLObjectList current = change.newValue.value<KLObjectList>();
      std::unordered_set<const KLObservable*> present;
      for (const KLObjectPtr& record : current) present.insert(record.get());
      KLObjectList gone;
      for (const auto& [pointer, record] : tracked_)
        if (!present.count(pointer)) gone.append(record);
      unfollow(gone);
      follow(current);
      break;
    }
    case KLChangeKind::Insertion:
      follow(change.newObjects);
      break;
    case KLChangeKind::Removal:
      unfollow(change.oldObjects);
      break;
    case KLChangeKind::Replacement:
      unfollow(change.oldObjects);
      follow(change.newObjects);
      break;
  }
}

void KLChangeTracker::follow(const KLObjectList& records) {
  KLObjectList added;
  for (const KLObjectPtr& record : records) {
    if (!record || tracked_.count(record.get())) continue;
    added.append(record);
  }
  if (added.isEmpty()) return;
  if (recordsAdded) recordsAdded(added);
  // One registration per record, for all its keys; the others are ignored.
  for (const KLObjectPtr& record : added) {
    record->addObserver(this, KLObservable::kAnyKey.toString(), KLObserving::Old, &kValueChannel);
    tracked_.emplace(record.get(), record);
  }
}

void KLChangeTracker::unfollow(const KLObjectList& records) {
  KLObjectList removed;
  for (const KLObjectPtr& record : records) {
    const auto it = record ? tracked_.find(record.get()) : tracked_.end();
    if (it == tracked_.end()) continue;
    removed.append(it->second);
    tracked_.erase(it);
    record->removeObserver(this, KLObservable::kAnyKey.toString(), &kValueChannel);
  }
  if (!removed.isEmpty() && recordsRemoved) recordsRemoved(removed);
}

const QString* KLChangeTracker::actionNameFor(const QString& key) {
  // Keys of "*" notifications are shared texts: found again by address.
  for (const auto& [known, name] : actionNames_)
    if (known.constData() == key.constData() && known.size() == key.size()) return name;
  const auto found = configuration_.actionNames.constFind(key);
  const QString* name = found == configuration_.actionNames.constEnd() ? nullptr : &*found;
  if (actionNames_.size() < 32) actionNames_.emplace_back(key, name);
  return name;
}

void KLChangeTracker::valueChanged(KLObservable* object, const QString& key, const KLChange& change) {
  if (object != &owner_ && !recordKeys_.contains(key)) return;
  const QVariant& previous = change.oldValue;
  if (!undo_.isUndoRegistrationEnabled()) {
    // A gesture recording its changes its own way (a ripple's moves).
  } else if (object == &owner_) {
    KLObservable* owner = &owner_;
    undo_.registerUndo(owner, [owner, key, previous] { owner->setValueForKey(previous, key); });
  } else {
    // The step holds its record: an undone removal may leave it nowhere else.
    // Only followed records notify on this channel; the record is found from
    // the object itself, without a search of the followed ones.
    // shared_from_this() takes one atomic step where weak_from_this().lock()
    // takes three; a record no shared pointer owns is the rare case.
    KLObjectPtr record;
    try {
      record = object->shared_from_this();
    } catch (const std::bad_weak_ptr&) {
    }
    if (!record) {
      const auto it = tracked_.find(object);
      if (it == tracked_.end()) return;
      record = it->second;
    }
    const KLObservable* target = record.get();
    undo_.registerUndoSetValue(target, std::move(record), key, previous);
  }
  if (undo_.isUndoing() || undo_.isRedoing()) {
    if (changed) changed(object, key, previous);
    return;
  }
  if (const QString* name = actionNameFor(key)) undo_.setActionName(*name);
  if (changed) changed(object, key, previous);
}

void KLChangeTracker::insertRecords(const KLObjectList& records, QList<qsizetype> indexes) {
  if (records.isEmpty()) return;
  if (indexes.size() != records.size()) {
    indexes.clear();
    const qsizetype count = owner_.valueForKey(configuration_.listKey).value<KLObjectList>().size();
    for (qsizetype i = 0; i < records.size(); ++i) indexes.append(count + i);
  }
  owner_.insertObjectsForKey(records, indexes, configuration_.listKey);
  undo_.registerUndo(this, [this, records] { removeRecords(records); });
  if (inserted) inserted(records);
}

void KLChangeTracker::removeRecords(const KLObjectList& records) {
  const KLObjectList list = owner_.valueForKey(configuration_.listKey).value<KLObjectList>();
  std::unordered_set<const KLObservable*> doomed;
  for (const KLObjectPtr& record : records) doomed.insert(record.get());
  QList<qsizetype> indexes;
  KLObjectList removed;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (!doomed.count(list[i].get())) continue;
    indexes.append(i);
    removed.append(list[i]);
  }
  if (indexes.isEmpty()) return;
  // Undo puts each record back at the position it had.
  undo_.registerUndo(this, [this, removed, indexes] { insertRecords(removed, indexes); });
  owner_.removeObjectsForKey(indexes, configuration_.listKey);
}
