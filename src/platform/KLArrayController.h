#pragma once

// KLArrayController: a filtered, sorted view of a list of objects, with a
// selection.
//
// - Content: bound to a list property of an observable owner (a document's
//   notes), or set directly. addObjects() appends to the owner's list and
//   removeObjects() removes from it, so the owner's observers hear an
//   insertion or a removal; the controller follows what the owner reports.
// - arrangedObjects: the content that passes the filter predicate (all of it
//   without one), sorted by the sort descriptors (content order without any;
//   ties keep content order).
// - While automaticallyRearrangesObjects() is on (the default), a change of
//   any key of a content object re-checks that object: it appears,
//   disappears or moves. Emptying the sort descriptors therefore suspends
//   re-sorting.
// - Selection: a set of objects, reported in arranged order. Only arranged
//   objects can be selected; an object that leaves the arrangement leaves the
//   selection, and a selected object that moves stays selected.
//   selectsInsertedObjects() (on by default) selects what addObjects() adds.
// - Observable keys: "content", "arrangedObjects", "selectedObjects",
//   "selectionIndexes", "selectionIndex" (-1 without a selection),
//   "sortDescriptors", "automaticallyRearrangesObjects". Changes to the
//   arrangement are reported as Insertion and Removal at arranged positions
//   when objects come and go one by one (a moved object is a removal and an
//   insertion), and as Setting when the whole arrangement is redone (filter or
//   sort change, new content). A filter, sort order or content that leaves
//   the same objects in the same order changes nothing. Every change of the arrangement or of the
//   selection also notifies the three selection keys, so paths such as
//   "selectedObjects.duration" and "arrangedObjects.@sum.pages" are told.
// - Member listeners (addMemberListener): told of every change of a content
//   object's keys, after the controller has rearranged for it; one call per
//   change, or one per batch of changes (KLChangeBatch). A table over the
//   arranged objects listens here instead of observing every row's object
//   itself: the controller already observes each of them once.
//
// Main thread only.

#include "KLKeySet.h"
#include "KLObservable.h"
#include "KLPointerIndex.h"
#include "KLPredicate.h"
#include "KLSortDescriptor.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

class KLArrayController : public KLObservable {
 public:
  KLArrayController();
  ~KLArrayController() override;
  const KLClassDescription& classDescription() const override;

  // Content
  void bindContent(KLObservable* owner, const QString& key);
  void unbindContent();
  KLObservable* contentOwner() const { return owner_; }
  const KLObjectList& content() const { return content_; }
  void setContent(const KLObjectList& content);

  // Arrangement
  const std::optional<KLPredicate>& filterPredicate() const { return filter_; }
  void setFilterPredicate(const std::optional<KLPredicate>& predicate);
  const KLSortDescriptors& sortDescriptors() const { return sort_; }
  void setSortDescriptors(const KLSortDescriptors& descriptors);
  bool automaticallyRearrangesObjects() const { return autoRearrange_; }
  void setAutomaticallyRearrangesObjects(bool rearranges);
  const KLObjectList& arrangedObjects() const { return arranged_; }
  // The object's position among the arranged objects, or -1.
  qsizetype arrangedIndexOfObject(const KLObservable* object) const;
  void rearrangeObjects();

  // Selection
  KLObjectList selectedObjects() const;
  QList<qsizetype> selectionIndexes() const;
  qsizetype selectionIndex() const;
  void setSelectionIndexes(const QList<qsizetype>& indexes);
  void setSelectionIndex(qsizetype index);
  void setSelectedObjects(const KLObjectList& objects);
  bool selectsInsertedObjects() const { return selectsInserted_; }
  void setSelectsInsertedObjects(bool selects) { selectsInserted_ = selects; }

  // Editing
  void addObjects(const KLObjectList& objects);
  void removeObjects(const KLObjectList& objects);
  void removeObjectsAtArrangedObjectIndexes(const QList<qsizetype>& indexes);

  // Member changes (see the header comment). A listener removes itself
  // before it goes.
  class MemberListener {
   public:
    virtual ~MemberListener() = default;
    virtual void memberDidChange(KLObservable* object, const QString& key) = 0;
    virtual void membersDidChange(const std::vector<KLObserver::BatchedChange>& changes) = 0;
  };
  void addMemberListener(MemberListener* listener);
  void removeMemberListener(MemberListener* listener);
  // A listener that calls `then` once per change, or per batch, of one of
  // `keys` of any member; it stops listening when it goes, and must go
  // before the controller.
  std::unique_ptr<MemberListener> listenToMembers(const QStringList& keys, std::function<void()> then);
  // Hears its members' changes through `source`, a controller over the same
  // content (both bound to one list), instead of observing every member
  // itself: two controllers over one long list then cost one observation
  // per member, not two. The source must outlive this controller, or be
  // unset first (nullptr goes back to observing the members).
  void setMemberSource(KLArrayController* source);

 private:
  class Watcher;
  friend class Watcher;

  void contentDidChange(const KLChange& change);
  void contentInserted(const KLObjectList& objects);
  void contentRemoved(const KLObjectList& objects);
  void membersDidChange(const std::vector<KLObserver::BatchedChange>& changes);
  void memberDidChange(KLObservable* object, const QString& key);
  void rearrangeForMembers(const std::vector<KLObserver::BatchedChange>& changes);
  void rearrangeForMember(KLObservable* object, const QString& key);
  // Members are observed while the controller rearranges by itself or has
  // member listeners.
  void updateWatching();
  bool arrangementDependsOn(const KLObservable& object, const QString& key) const;
  void forgetArrangingKeys();
  void watch(const KLObjectList& objects);
  void unwatch(const KLObjectList& objects);
  // Starts or stops hearing every member: one observation per member, or
  // the source's listener.
  void watchAll(bool on);
  bool passes(const KLObservable& object) const;
  // Whether the arrangement still holds after these objects changed.
  bool stillArranged(const std::vector<KLObservable*>& moving) const;
  qsizetype positionIn(const KLObjectList& list, const KLObservable& object) const;

  // Arrangement changes, with their notifications.
  void replaceArrangement(KLObjectList arranged);
  void insertArranged(const KLObjectList& objects);
  void removeArranged(const QList<qsizetype>& indexes, bool leaveSelection);
  template <class F>
  void changeSelection(F&& mutate);
  void pruneSelection();
  // arranged_ was replaced: the index and the sorted selection are rebuilt
  // when next asked for.
  void arrangementChanged();
  void indexIfNeeded() const;

  KLObservable* owner_ = nullptr;
  QString ownerKey_;
  KLObjectList content_;
  KLObjectList arranged_;
  std::optional<KLPredicate> filter_;
  // Whether the content is in the sort order, once known; forgotten at any
  // change of the content, its members or the order.
  std::optional<bool> contentSorted_;
  bool inSortOrder(const KLObjectList& list) const;
  KLSortDescriptors sort_;
  bool autoRearrange_ = true;
  bool watching_ = true;
  std::vector<MemberListener*> memberListeners_;
  KLArrayController* memberSource_ = nullptr;
  bool keptArrangement_ = false;  // the last batch of member changes moved nothing
  std::unique_ptr<MemberListener> sourceListener_;  // this controller, as the source's listener
  bool selectsInserted_ = true;
  std::unordered_set<const KLObservable*> selection_;
  mutable KLPointerIndex arrangedIndex_;
  mutable bool indexDirty_ = true;
  mutable std::optional<QList<qsizetype>> selectionIndexes_;
  mutable std::unordered_map<const KLClassDescription*, KLKeySet> arrangingKeys_;
  // The class asked last and its keys: a batch asks of one class over and over.
  mutable const KLClassDescription* lastArrangingClass_ = nullptr;
  mutable const KLKeySet* lastArrangingKeys_ = nullptr;
  std::unique_ptr<Watcher> watcher_;
};
