#include "KLArrayController.h"

#include "KLListEdits.h"

#include <vector>

#include <algorithm>

namespace {

const char kOwnerChannel = 'o';
const char kMemberChannel = 'm';

// Above this many objects at once, an insertion redoes the whole arrangement.
constexpr qsizetype kBulkInsertion = 512;

}  // namespace

// Hears the owner's list and every content object's keys.
class KLArrayController::Watcher final : public KLObserver {
 public:
  explicit Watcher(KLArrayController& controller) : controller_(controller) {}
  void observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange& change,
                              KLObservationContext context) override {
    if (context == &kOwnerChannel) {
      controller_.contentDidChange(change);
    } else if (context == &kMemberChannel) {
      controller_.memberDidChange(object, keyPath);
    }
  }
  bool takesBatchedChanges() const override { return true; }
  void observeBatchedChanges(const std::vector<BatchedChange>& changes, KLObservationContext context) override {
    if (context == &kMemberChannel) {
      controller_.membersDidChange(changes);
    } else {
      KLObserver::observeBatchedChanges(changes, context);
    }
  }

 private:
  KLArrayController& controller_;
};

KLArrayController::KLArrayController() : watcher_(std::make_unique<Watcher>(*this)) {}

KLArrayController::~KLArrayController() {
  if (memberSource_ && watching_) memberSource_->removeMemberListener(sourceListener_.get());
  watcher_.reset();
}

const KLClassDescription& KLArrayController::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription()
          .property("content", &KLArrayController::content, &KLArrayController::setContent)
          .readOnly("arrangedObjects", &KLArrayController::arrangedObjects)
          .property("selectedObjects", &KLArrayController::selectedObjects, &KLArrayController::setSelectedObjects)
          .property("selectionIndexes", &KLArrayController::selectionIndexes, &KLArrayController::setSelectionIndexes)
          .property("selectionIndex", &KLArrayController::selectionIndex, &KLArrayController::setSelectionIndex)
          .property("sortDescriptors", &KLArrayController::sortDescriptors, &KLArrayController::setSortDescriptors)
          .property("automaticallyRearrangesObjects", &KLArrayController::automaticallyRearrangesObjects,
                    &KLArrayController::setAutomaticallyRearrangesObjects);
  return description;
}

// Content

void KLArrayController::bindContent(KLObservable* owner, const QString& key) {
  unbindContent();
  owner_ = owner;
  ownerKey_ = key;
  owner->addObserver(watcher_.get(), key, KLObserving::New | KLObserving::Initial, &kOwnerChannel);
}

void KLArrayController::unbindContent() {
  if (!owner_) return;
  owner_->removeObserver(watcher_.get(), ownerKey_, &kOwnerChannel);
  owner_ = nullptr;
  ownerKey_.clear();
}

void KLArrayController::setContent(const KLObjectList& content) {
  if (owner_) {
    owner_->setValueForKey(QVariant::fromValue(content), ownerKey_);
    return;
  }
  KLChange change;
  change.newValue = QVariant::fromValue(content);
  contentDidChange(change);
}

void KLArrayController::contentDidChange(const KLChange& change) {
  contentSorted_.reset();
  switch (change.kind) {
    case KLChangeKind::Setting: {
      const KLObjectList content = change.newValue.value<KLObjectList>();
      changeValueForKey(u"content", [&] {
        unwatch(content_);
        content_ = content;
        watch(content_);
      });
      rearrangeObjects();
      return;
    }
    case KLChangeKind::Insertion:
      changeValueForKey(u"content", [&] {
        if (change.indexes.size() >= change.newObjects.size()) {
          KLInsertAtIndexes(content_, change.newObjects, change.indexes);
        } else {
          for (qsizetype i = 0; i < change.newObjects.size(); ++i) {
            const qsizetype at = i < change.indexes.size() ? change.indexes[i] : content_.size();
            content_.insert(std::clamp<qsizetype>(at, 0, content_.size()), change.newObjects[i]);
          }
        }
        watch(change.newObjects);
      });
      contentInserted(change.newObjects);
      return;
    case KLChangeKind::Removal:
      changeValueForKey(u"content", [&] {
        KLRemoveAtIndexes(content_, change.indexes);
        unwatch(change.oldObjects);
      });
      contentRemoved(change.oldObjects);
      return;
    case KLChangeKind::Replacement:
      changeValueForKey(u"content", [&] {
        for (qsizetype i = 0; i < change.indexes.size() && i < change.newObjects.size(); ++i) {
          const qsizetype index = change.indexes[i];
          if (index >= 0 && index < content_.size()) content_[index] = change.newObjects[i];
        }
        unwatch(change.oldObjects);
        watch(change.newObjects);
      });
      contentRemoved(change.oldObjects);
      contentInserted(change.newObjects);
      return;
  }
}

void KLArrayController::watch(const KLObjectList& objects) {
  if (!watching_ || memberSource_) return;
  for (const KLObjectPtr& object : objects)
    if (object) object->addObserver(watcher_.get(), kAnyKey.toString(), 0, &kMemberChannel);
}

void KLArrayController::unwatch(const KLObjectList& objects) {
  if (!watching_ || memberSource_) return;
  for (const KLObjectPtr& object : objects)
    if (object) object->removeObserver(watcher_.get(), kAnyKey.toString(), &kMemberChannel);
}

void KLArrayController::contentInserted(const KLObjectList& objects) {
  KLObjectList shown;
  for (const KLObjectPtr& object : objects)
    if (object && passes(*object)) shown.append(object);
  if (shown.isEmpty()) return;
  if (shown.size() > kBulkInsertion && shown.size() * 4 > arranged_.size()) {
    rearrangeObjects();
  } else {
    insertArranged(shown);
  }
}

void KLArrayController::contentRemoved(const KLObjectList& objects) {
  // The arranged positions that leave, each once, marked by position.
  std::vector<bool> leaving(static_cast<std::size_t>(arranged_.size()));
  QList<qsizetype> indexes;
  for (const KLObjectPtr& object : objects) {
    const qsizetype index = arrangedIndexOfObject(object.get());
    if (index < 0 || leaving[static_cast<std::size_t>(index)]) continue;
    leaving[static_cast<std::size_t>(index)] = true;
    indexes.append(index);
  }
  if (indexes.isEmpty()) return;
  if (indexes.size() > kBulkInsertion) {
    // Many at once: one new arrangement instead of many removals.
    KLObjectList arranged;
    arranged.reserve(arranged_.size() - indexes.size());
    for (qsizetype i = 0; i < arranged_.size(); ++i)
      if (!leaving[static_cast<std::size_t>(i)]) arranged.append(arranged_[i]);
    replaceArrangement(std::move(arranged));
    return;
  }
  removeArranged(indexes, true);
}

bool KLArrayController::arrangementDependsOn(const KLObservable& object, const QString& key) const {
  // The keys the filter and the sort order read, per class of object.
  const KLClassDescription* description = &object.classDescription();
  if (description == lastArrangingClass_) return lastArrangingKeys_->contains(key);
  auto it = arrangingKeys_.find(description);
  if (it == arrangingKeys_.end()) {
    QStringList paths = filter_ ? filter_->keyPaths() : QStringList();
    for (const KLSortDescriptor& descriptor : sort_) paths.append(descriptor.keyPath());
    it = arrangingKeys_.emplace(description, KLKeySet(description->keysAffecting(paths))).first;
  }
  lastArrangingClass_ = description;
  lastArrangingKeys_ = &it->second;
  return it->second.contains(key);
}

void KLArrayController::forgetArrangingKeys() {
  arrangingKeys_.clear();
  lastArrangingClass_ = nullptr;
  lastArrangingKeys_ = nullptr;
}

void KLArrayController::updateWatching() {
  const bool wanted = autoRearrange_ || !memberListeners_.empty();
  if (wanted == watching_) return;
  if (!wanted) watchAll(false);
  watching_ = wanted;
  if (wanted) watchAll(true);
}

void KLArrayController::watchAll(bool on) {
  if (!memberSource_) {
    on ? watch(content_) : unwatch(content_);
  } else if (on) {
    memberSource_->addMemberListener(sourceListener_.get());
  } else {
    memberSource_->removeMemberListener(sourceListener_.get());
  }
}

namespace {

// Tells a controller of its source's member changes as its own.
class SourceListener final : public KLArrayController::MemberListener {
 public:
  SourceListener(std::function<void(KLObservable*, const QString&)> one,
                 std::function<void(const std::vector<KLObserver::BatchedChange>&)> many)
      : one_(std::move(one)), many_(std::move(many)) {}
  void memberDidChange(KLObservable* object, const QString& key) override { one_(object, key); }
  void membersDidChange(const std::vector<KLObserver::BatchedChange>& changes) override { many_(changes); }

 private:
  std::function<void(KLObservable*, const QString&)> one_;
  std::function<void(const std::vector<KLObserver::BatchedChange>&)> many_;
};

}  // namespace

void KLArrayController::setMemberSource(KLArrayController* source) {
  if (source == memberSource_ || source == this) return;
  if (watching_) watchAll(false);
  memberSource_ = source;
  if (source && !sourceListener_) {
    sourceListener_ = std::make_unique<SourceListener>(
        [this](KLObservable* object, const QString& key) {
          Q_ASSERT(memberSource_ && memberSource_->owner_ == owner_ && memberSource_->ownerKey_ == ownerKey_);
          memberDidChange(object, key);
        },
        [this](const std::vector<KLObserver::BatchedChange>& changes) { membersDidChange(changes); });
  }
  if (watching_) watchAll(true);
}

void KLArrayController::addMemberListener(MemberListener* listener) {
  if (std::find(memberListeners_.begin(), memberListeners_.end(), listener) != memberListeners_.end()) return;
  memberListeners_.push_back(listener);
  updateWatching();
}

void KLArrayController::removeMemberListener(MemberListener* listener) {
  std::erase(memberListeners_, listener);
  updateWatching();
}

namespace {

class ClosureMemberListener final : public KLArrayController::MemberListener {
 public:
  ClosureMemberListener(KLArrayController& controller, const QStringList& keys, std::function<void()> then)
      : controller_(controller), keys_(QSet<QString>(keys.begin(), keys.end())), then_(std::move(then)) {
    controller_.addMemberListener(this);
  }
  ~ClosureMemberListener() override { controller_.removeMemberListener(this); }
  void memberDidChange(KLObservable*, const QString& key) override {
    if (keys_.contains(key)) then_();
  }
  void membersDidChange(const std::vector<KLObserver::BatchedChange>& changes) override {
    for (const KLObserver::BatchedChange& change : changes)
      for (const QString& key : change.keys)
        if (keys_.contains(key)) {
          then_();
          return;
        }
  }

 private:
  KLArrayController& controller_;
  KLKeySet keys_;
  std::function<void()> then_;
};

}  // namespace

std::unique_ptr<KLArrayController::MemberListener> KLArrayController::listenToMembers(const QStringList& keys,
                                                                                     std::function<void()> then) {
  return std::make_unique<ClosureMemberListener>(*this, keys, std::move(then));
}

void KLArrayController::memberDidChange(KLObservable* object, const QString& key) {
  contentSorted_.reset();
  rearrangeForMember(object, key);
  // A copy: a listener may remove itself (or another) while told.
  const std::vector<MemberListener*> listeners = memberListeners_;
  for (MemberListener* listener : listeners)
    if (std::find(memberListeners_.begin(), memberListeners_.end(), listener) != memberListeners_.end())
      listener->memberDidChange(object, key);
}

void KLArrayController::membersDidChange(const std::vector<KLObserver::BatchedChange>& changes) {
  contentSorted_.reset();
  rearrangeForMembers(changes);
  const std::vector<MemberListener*> listeners = memberListeners_;
  for (MemberListener* listener : listeners)
    if (std::find(memberListeners_.begin(), memberListeners_.end(), listener) != memberListeners_.end())
      listener->membersDidChange(changes);
}

void KLArrayController::rearrangeForMember(KLObservable* object, const QString& key) {
  if (!autoRearrange_) return;
  // A key that neither the filter nor the sort order reads cannot move the
  // object.
  if (!arrangementDependsOn(*object, key)) return;
  const qsizetype index = arrangedIndexOfObject(object);
  const bool shown = passes(*object);
  if (index < 0) {
    if (!shown) return;
    for (const KLObjectPtr& candidate : content_) {
      if (candidate.get() == object) {
        insertArranged({candidate});
        return;
      }
    }
    return;
  }
  if (!shown) {
    removeArranged({index}, true);
    return;
  }
  if (sort_.isEmpty()) return;
  const bool outOfOrder =
      (index > 0 && KLCompareObjects(sort_, *arranged_[index - 1], *object) > 0) ||
      (index + 1 < arranged_.size() && KLCompareObjects(sort_, *object, *arranged_[index + 1]) > 0);
  if (!outOfOrder) return;
  const KLObjectPtr moving = arranged_[index];
  removeArranged({index}, false);
  insertArranged({moving});
}

void KLArrayController::rearrangeForMembers(const std::vector<KLObserver::BatchedChange>& changes) {
  keptArrangement_ = false;
  if (!autoRearrange_ || (!filter_ && sort_.isEmpty())) return;
  // Arranged exactly as the member source, which has just found that the
  // batch moves nothing: nothing moves here either, and the neighbours need
  // not be compared a second time.
  if (memberSource_ && memberSource_->keptArrangement_ && !filter_ && !memberSource_->filter_ &&
      sort_ == memberSource_->sort_ && arranged_ == memberSource_->arranged_) {
    keptArrangement_ = true;
    return;
  }
  // The objects whose changes can move them; most batches (a ripple moves
  // every later note by the same amount) leave every one in its place, which
  // one pass over them tells.
  // Without a filter, past kBulkInsertion objects only their number matters
  // (the whole arrangement is checked, or arranged again): the search stops
  // there.
  std::vector<KLObservable*> moving;
  for (const KLObserver::BatchedChange& change : changes) {
    if (!filter_ && static_cast<qsizetype>(moving.size()) > kBulkInsertion) break;
    for (const QString& key : change.keys) {
      if (arrangementDependsOn(*change.object, key)) {
        moving.push_back(change.object);
        break;
      }
    }
  }
  if (moving.empty() || stillArranged(moving)) {
    keptArrangement_ = true;
    return;
  }
  // A few objects move one by one (rows move, the rest stay); many at once
  // are arranged again in one pass.
  if (static_cast<qsizetype>(moving.size()) <= kBulkInsertion) {
    for (const KLObserver::BatchedChange& change : changes)
      for (const QString& key : change.keys) rearrangeForMember(change.object, key);
    return;
  }
  rearrangeObjects();
}

bool KLArrayController::stillArranged(const std::vector<KLObservable*>& moving) const {
  // Many moved objects: one pass over the arrangement asks each neighbour
  // pair once, where asking per object would ask most pairs twice and look
  // every object up.
  // Without a filter every member is arranged.
  if (filter_) {
    for (KLObservable* object : moving)
      if ((arrangedIndexOfObject(object) >= 0) != passes(*object)) return false;
  }
  if (sort_.isEmpty()) return true;
  const bool many = static_cast<qsizetype>(moving.size()) > kBulkInsertion;
  if (many) {
    for (qsizetype i = 1; i < arranged_.size(); ++i)
      if (KLCompareObjects(sort_, *arranged_[i - 1], *arranged_[i]) > 0) return false;
    return true;
  }
  for (KLObservable* object : moving) {
    const qsizetype index = arrangedIndexOfObject(object);
    if (index < 0) continue;
    if ((index > 0 && KLCompareObjects(sort_, *arranged_[index - 1], *object) > 0) ||
        (index + 1 < arranged_.size() && KLCompareObjects(sort_, *object, *arranged_[index + 1]) > 0))
      return false;
  }
  return true;
}

bool KLArrayController::passes(const KLObservable& object) const { return !filter_ || filter_->evaluate(object); }

// Arrangement

void KLArrayController::setFilterPredicate(const std::optional<KLPredicate>& predicate) {
  // The arrangement already follows the filter: the same filter again
  // changes nothing.
  if (predicate == filter_) return;
  // A narrower filter (more typed in the search) keeps some of what is shown,
  // in its order: only those are looked at again. While the arrangement
  // follows every change, what is shown is all that passes the old filter.
  const bool narrowing = autoRearrange_ && filter_ && predicate && predicate->narrows(*filter_);
  filter_ = predicate;
  forgetArrangingKeys();
  if (!narrowing) return rearrangeObjects();
  KLObjectList kept;
  kept.reserve(arranged_.size());
  for (const KLObjectPtr& object : arranged_)
    if (passes(*object)) kept.append(object);
  if (kept.size() != arranged_.size()) replaceArrangement(std::move(kept));
}

void KLArrayController::setSortDescriptors(const KLSortDescriptors& descriptors) {
  changeValueForKey(u"sortDescriptors", [&] { sort_ = descriptors; });
  contentSorted_.reset();
  forgetArrangingKeys();
  if (!sort_.isEmpty()) rearrangeObjects();
}

void KLArrayController::setAutomaticallyRearrangesObjects(bool rearranges) {
  if (rearranges == autoRearrange_) {
    changeValueForKey(u"automaticallyRearrangesObjects", [] {});
    return;
  }
  changeValueForKey(u"automaticallyRearrangesObjects", [&] { autoRearrange_ = rearranges; });
  updateWatching();
  if (rearranges) rearrangeObjects();
}

bool KLArrayController::inSortOrder(const KLObjectList& list) const {
  // Each object's sort values are read once, not at every comparison.
  const std::size_t width = static_cast<std::size_t>(sort_.size());
  std::vector<QVariant> previous(width), current(width);
  bool first = true;
  for (const KLObjectPtr& object : list) {
    if (!object) continue;
    for (std::size_t j = 0; j < width; ++j) current[j] = object->valueForKeyPath(sort_[qsizetype(j)].keyPath());
    if (!first) {
      for (std::size_t j = 0; j < width; ++j) {
        const int c = sort_[qsizetype(j)].compareValues(previous[j], current[j]);
        if (c > 0) return false;
        if (c < 0) break;
      }
    }
    first = false;
    std::swap(previous, current);
  }
  return true;
}

void KLArrayController::rearrangeObjects() {
  KLObjectList arranged;
  arranged.reserve(content_.size());
  for (const KLObjectPtr& object : content_)
    if (object && passes(*object)) arranged.append(object);
  // Content kept in the order shown (a document's notes in program order)
  // stays so under any filter: known once, while every change to the
  // content or its members is heard, and nothing is read again for the next
  // filter (the next key typed in a search).
  if (!sort_.isEmpty() && autoRearrange_ && !contentSorted_) contentSorted_ = inSortOrder(content_);
  if (!sort_.isEmpty() && !(autoRearrange_ && *contentSorted_)) {
    // Each object's sort values are read once, not at every comparison.
    const std::size_t count = static_cast<std::size_t>(arranged.size());
    const std::size_t width = static_cast<std::size_t>(sort_.size());
    std::vector<QVariant> values(count * width);
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t j = 0; j < width; ++j) values[i * width + j] = arranged[qsizetype(i)]->valueForKeyPath(sort_[qsizetype(j)].keyPath());
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    const auto before = [&](std::size_t a, std::size_t b) {
      for (std::size_t j = 0; j < width; ++j) {
        if (const int c = sort_[qsizetype(j)].compareValues(values[a * width + j], values[b * width + j])) return c < 0;
      }
      return false;
    };
    // Content kept in the order shown (put back by an undo) needs one pass,
    // not a sort.
    if (!std::is_sorted(order.begin(), order.end(), before)) {
      std::stable_sort(order.begin(), order.end(), before);
      KLObjectList sorted;
      sorted.reserve(arranged.size());
      for (const std::size_t i : order) sorted.append(arranged[qsizetype(i)]);
      arranged = std::move(sorted);
    }
  }
  // The same objects in the same order: the arrangement has not changed (a
  // sort order restored over notes that kept their order).
  if (arranged == arranged_) return;
  replaceArrangement(std::move(arranged));
}

qsizetype KLArrayController::arrangedIndexOfObject(const KLObservable* object) const {
  indexIfNeeded();
  return arrangedIndex_.indexOf(object);
}

void KLArrayController::indexIfNeeded() const {
  if (!indexDirty_) return;
  arrangedIndex_.assign(arranged_);
  indexDirty_ = false;
}

// Where an object goes in an arranged list: after its equals when sorted,
// else after the arranged objects that come before it in the content.
qsizetype KLArrayController::positionIn(const KLObjectList& list, const KLObservable& object) const {
  if (!sort_.isEmpty()) {
    const auto it = std::upper_bound(list.begin(), list.end(), &object,
                                     [this](const KLObservable* value, const KLObjectPtr& element) {
                                       return KLCompareObjects(sort_, *value, *element) < 0;
                                     });
    return it - list.begin();
  }
  qsizetype position = 0;
  for (const KLObjectPtr& candidate : content_) {
    if (candidate.get() == &object) break;
    if (position < list.size() && list[position] == candidate) ++position;
  }
  return position;
}

template <class F>
void KLArrayController::changeSelection(F&& mutate) {
  willChangeValueForKey(u"selectionIndexes");
  willChangeValueForKey(u"selectionIndex");
  willChangeValueForKey(u"selectedObjects");
  selectionIndexes_.reset();
  mutate();
  selectionIndexes_.reset();
  didChangeValueForKey(u"selectedObjects");
  didChangeValueForKey(u"selectionIndex");
  didChangeValueForKey(u"selectionIndexes");
}

void KLArrayController::arrangementChanged() {
  indexDirty_ = true;
  selectionIndexes_.reset();
}

void KLArrayController::pruneSelection() {
  // Nothing selected, nothing to look up: the index is built when first
  // asked for, not for every new arrangement.
  if (selection_.empty()) return;
  indexIfNeeded();
  std::erase_if(selection_, [this](const KLObservable* object) { return arrangedIndex_.indexOf(object) < 0; });
  selectionIndexes_.reset();
}

void KLArrayController::replaceArrangement(KLObjectList arranged) {
  KLChange info;
  info.kind = KLChangeKind::Setting;
  changeSelection([&] {
    willChange(u"arrangedObjects", info);
    arranged_ = std::move(arranged);
    arrangementChanged();
    pruneSelection();
    didChange(u"arrangedObjects", info);
  });
}

void KLArrayController::insertArranged(const KLObjectList& objects) {
  std::unordered_set<const KLObservable*> added;
  for (const KLObjectPtr& object : objects) added.insert(object.get());
  // Each object goes where positionIn() puts it, as if inserted one after
  // the other; many at once in one pass, not one list copy each.
  KLObjectList after;
  if (objects.size() == 1) {
    after = arranged_;
    after.insert(positionIn(after, *objects.first()), objects.first());
  } else if (!sort_.isEmpty()) {
    // After the equal objects already arranged, and among themselves in
    // the order given: a stable sort, then a merge that takes the arranged
    // object first on a tie.
    const auto before = [this](const KLObjectPtr& a, const KLObjectPtr& b) { return KLCompareObjects(sort_, *a, *b) < 0; };
    KLObjectList incoming = objects;
    if (!std::is_sorted(incoming.begin(), incoming.end(), before))
      std::stable_sort(incoming.begin(), incoming.end(), before);
    after.reserve(arranged_.size() + incoming.size());
    std::merge(arranged_.begin(), arranged_.end(), incoming.begin(), incoming.end(), std::back_inserter(after), before);
  } else {
    // Unsorted, the arrangement follows the content's order.
    std::unordered_set<const KLObservable*> shown = added;
    for (const KLObjectPtr& object : arranged_) shown.insert(object.get());
    after.reserve(arranged_.size() + objects.size());
    for (const KLObjectPtr& object : content_)
      if (shown.count(object.get())) after.append(object);
  }
  KLChange info;
  info.kind = KLChangeKind::Insertion;
  for (qsizetype i = 0; i < after.size(); ++i) {
    if (!added.count(after[i].get())) continue;
    info.indexes.append(i);
    info.newObjects.append(after[i]);
  }
  changeSelection([&] {
    willChange(u"arrangedObjects", info);
    arranged_ = std::move(after);
    arrangementChanged();
    didChange(u"arrangedObjects", info);
  });
}

void KLArrayController::removeArranged(const QList<qsizetype>& indexes, bool leaveSelection) {
  QList<qsizetype> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  KLChange info;
  info.kind = KLChangeKind::Removal;
  info.indexes = sorted;
  for (const qsizetype index : sorted) info.oldObjects.append(arranged_[index]);
  changeSelection([&] {
    willChange(u"arrangedObjects", info);
    KLObjectList remaining;
    remaining.reserve(arranged_.size() - sorted.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < arranged_.size(); ++i) {
      if (next < sorted.size() && sorted[next] == i) {
        ++next;
        continue;
      }
      remaining.append(arranged_[i]);
    }
    arranged_ = std::move(remaining);
    if (leaveSelection)
      for (const KLObjectPtr& object : info.oldObjects) selection_.erase(object.get());
    arrangementChanged();
    didChange(u"arrangedObjects", info);
  });
}

// Selection

KLObjectList KLArrayController::selectedObjects() const {
  QList<qsizetype> indexes = selectionIndexes();
  KLObjectList objects;
  objects.reserve(indexes.size());
  for (const qsizetype index : indexes) objects.append(arranged_[index]);
  return objects;
}

QList<qsizetype> KLArrayController::selectionIndexes() const {
  // A gesture asks for the selection many times over (the table, the
  // summary, the current row); it is sorted once per change of the
  // selection or the arrangement, and the copies share it.
  if (selectionIndexes_) return *selectionIndexes_;
  indexIfNeeded();
  QList<qsizetype> indexes;
  indexes.reserve(static_cast<qsizetype>(selection_.size()));
  for (const KLObservable* object : selection_) {
    const qsizetype index = arrangedIndex_.indexOf(object);
    if (index >= 0) indexes.append(index);
  }
  std::sort(indexes.begin(), indexes.end());
  selectionIndexes_ = indexes;
  return indexes;
}

qsizetype KLArrayController::selectionIndex() const {
  const QList<qsizetype> indexes = selectionIndexes();
  return indexes.isEmpty() ? -1 : indexes.first();
}

void KLArrayController::setSelectionIndexes(const QList<qsizetype>& indexes) {
  changeSelection([&] {
    selection_.clear();
    for (const qsizetype index : indexes)
      if (index >= 0 && index < arranged_.size()) selection_.insert(arranged_[index].get());
  });
}

void KLArrayController::setSelectionIndex(qsizetype index) {
  setSelectionIndexes(index >= 0 ? QList<qsizetype>{index} : QList<qsizetype>{});
}

void KLArrayController::setSelectedObjects(const KLObjectList& objects) {
  changeSelection([&] {
    selection_.clear();
    for (const KLObjectPtr& object : objects)
      if (object && arrangedIndexOfObject(object.get()) >= 0) selection_.insert(object.get());
  });
}

// Editing

void KLArrayController::addObjects(const KLObjectList& objects) {
  if (objects.isEmpty()) return;
  if (owner_) {
    const qsizetype count = owner_->valueForKey(ownerKey_).value<KLObjectList>().size();
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < objects.size(); ++i) indexes.append(count + i);
    owner_->insertObjectsForKey(objects, indexes, ownerKey_);
  } else {
    KLChange change;
    change.kind = KLChangeKind::Insertion;
    change.newObjects = objects;
    for (qsizetype i = 0; i < objects.size(); ++i) change.indexes.append(content_.size() + i);
    contentDidChange(change);
  }
  if (selectsInserted_) setSelectedObjects(objects);
}

void KLArrayController::removeObjects(const KLObjectList& objects) {
  const KLObjectList list = owner_ ? owner_->valueForKey(ownerKey_).value<KLObjectList>() : content_;
  std::unordered_set<const KLObservable*> doomed;
  for (const KLObjectPtr& object : objects) doomed.insert(object.get());
  QList<qsizetype> indexes;
  KLObjectList removed;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (doomed.count(list[i].get())) {
      indexes.append(i);
      removed.append(list[i]);
    }
  }
  if (indexes.isEmpty()) return;
  if (owner_) {
    owner_->removeObjectsForKey(indexes, ownerKey_);
  } else {
    KLChange change;
    change.kind = KLChangeKind::Removal;
    change.indexes = indexes;
    change.oldObjects = removed;
    contentDidChange(change);
  }
}

void KLArrayController::removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes) {
  KLObjectList objects;
  for (const qsizetype index : indexes)
    if (index >= 0 && index < arranged_.size()) objects.append(arranged_[index]);
  removeObjects(objects);
}
