/*
 * Exercises key-value observing: objects announce changes by key, and observers hear of single
 * keys, dotted paths, computed keys, lists, or any key through "*". A reel of clips, each of which
 * may have a clock, gives the paths something to run through; the setters pass every assignment to
 * the base class, and the class descriptions name the keys. The tests register a recorder or
 * closure, make a change, and read back the order, values and contexts of the notices. Further
 * tests cover batches, which hold "*" changes back until the outermost one ends, and the sharing
 * of key texts.
 */
#include "platform/KLLog.h"
#include "platform/KLObservable.h"

#include "KLTestObjects.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Clock : public KLObservable {
 public:
  int start() const { return start_; }
  void setStart(int value) {
    // The assignment is handed over as a closure so that the base class can act both before and
    // after it. Assigning the field directly would tell nobody.
    changeValueForKey(u"start", [&] { start_ = value; });
  }
  const KLClassDescription& classDescription() const override {
    // Built on the first call and shared by all clocks, so the returned reference stays valid.
    static const KLClassDescription d = KLClassDescription().property("start", &Clock::start, &Clock::setStart);
    return d;
  }

 private:
  int start_ = 0;
};

// Has stored keys with setters, and computed keys that nobody sets. A computed key is told only
// because the class description names the keys it rests on.
class Clip : public KLObservable {
 public:
  QString title() const { return title_; }
  void setTitle(const QString& value) {
    changeValueForKey(u"title", [&] { title_ = value; });
  }
  int inPoint() const { return in_; }
  void setInPoint(int value) {
    changeValueForKey(u"inPoint", [&] { in_ = value; });
  }
  int outPoint() const { return out_; }
  void setOutPoint(int value) {
    changeValueForKey(u"outPoint", [&] { out_ = value; });
  }
  std::shared_ptr<Clock> clock() const { return clock_; }
  void setClock(std::shared_ptr<Clock> value) {
    changeValueForKey(u"clock", [&] { clock_ = std::move(value); });
  }
  // Not clamped: an in point of 3 with an out point of 0 gives -3.
  int length() const { return out_ - in_; }
  // A clip without a clock counts as having a clock that starts at 0.
  int shifted() const { return in_ + (clock_ ? clock_->start() : 0); }
  // The clock's start cancels out. With in 4, out 10 and start 100 this is 110 - 104 = 6, the same
  // as with start 0.
  int shiftedLength() const { return (out_ + (clock_ ? clock_->start() : 0)) - shifted(); }
  // Has no value without a clock, whereas shifted falls back to the bare in point.
  std::optional<int> shiftedOut() const { return clock_ ? std::optional<int>(out_ + clock_->start()) : std::nullopt; }

  const KLClassDescription& classDescription() const override {
    // The list at the end of each read-only entry names the keys whose changes count as changes of
    // this one. A getter that starts to read another key needs it added there, or its observers
    // miss changes. An entry may name computed keys and dotted paths: a new inPoint reaches
    // shiftedLength by way of shifted.
    static const KLClassDescription d =
        KLClassDescription()
            .property("title", &Clip::title, &Clip::setTitle)
            .property("inPoint", &Clip::inPoint, &Clip::setInPoint)
            .property("outPoint", &Clip::outPoint, &Clip::setOutPoint)
            .property("clock", &Clip::clock, &Clip::setClock)
            .readOnly("length", &Clip::length, {"inPoint", "outPoint"})
            .readOnly("shifted", &Clip::shifted, {"inPoint", "clock.start"})
            .readOnly("shiftedOut", &Clip::shiftedOut, {"outPoint", "clock.start"})
            .readOnly("shiftedLength", &Clip::shiftedLength, {"shifted", "shiftedOut"});
    return d;
  }

 private:
  QString title_;
  int in_ = 0;
  int out_ = 0;
  std::shared_ptr<Clock> clock_;
};

// Tells its changes as list changes, with the kind, the positions and the objects that came or
// went, so an observer need not compare whole lists.
class Reel : public KLObservable {
 public:
  QList<std::shared_ptr<Clip>> clips() const { return clips_; }
  void setClips(const QList<std::shared_ptr<Clip>>& clips) {
    // Both object lists are made before the change, since afterwards clips_ no longer holds the
    // old clips.
    KLObjectList oldObjects(clips_.begin(), clips_.end()), newObjects(clips.begin(), clips.end());
    changeListForKey(u"clips", KLChangeKind::Setting, {}, oldObjects, newObjects, [&] { clips_ = clips; });
  }
  void insertClip(std::shared_ptr<Clip> clip, qsizetype at) {
    // The position may be from 0 to the size of the list; the size itself appends.
    changeListForKey(u"clips", KLChangeKind::Insertion, {at}, {}, {clip}, [&] { clips_.insert(at, clip); });
  }
  void removeClipAt(qsizetype at) {
    // Copied out before the removal, both to name the clip in the notice and to keep it alive
    // until the notice is over, should the reel hold the last reference. The position must be that
    // of an existing clip.
    const KLObjectList removed{clips_[at]};
    changeListForKey(u"clips", KLChangeKind::Removal, {at}, removed, {}, [&] { clips_.removeAt(at); });
  }
  const KLClassDescription& classDescription() const override {
    static const KLClassDescription d = KLClassDescription().property("clips", &Reel::clips, &Reel::setClips);
    return d;
  }

 private:
  QList<std::shared_ptr<Clip>> clips_;
};

// The object pointer does not keep its object alive, so it is only for comparing while the test
// still holds the object.
struct Notification {
  QString keyPath;
  KLObservable* object;
  KLChange change;
  KLObservationContext context;
};

class Recorder : public KLObserver {
 public:
  void observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange& change,
                              KLObservationContext context) override {
    // Recorded before the callback runs, so the notice counts even when the callback destroys the
    // object it is about.
    seen.push_back({keyPath, object, change, context});
    if (onNotify) onNotify();
  }
  std::vector<Notification> seen;
  std::function<void()> onNotify;
};

constexpr int kNewOld = KLObserving::New | KLObserving::Old;
// Their addresses serve as contexts, not their letters. Two variables have two addresses, which
// tells apart two registrations of one observer for the same key.
const char kChannelA = 'a';
const char kChannelB = 'b';

TEST(KLObservable, SettingNotifiesWithOldAndNewValuesEveryTime) {
  auto clip = std::make_shared<Clip>();
  Recorder recorder;
  clip->addObserver(&recorder, "title", kNewOld, &kChannelA);
  clip->setTitle("A");
  clip->setTitle("A");  // equal values notify too
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].keyPath, "title");
  EXPECT_EQ(recorder.seen[0].object, clip.get());
  EXPECT_EQ(recorder.seen[0].context, &kChannelA);
  EXPECT_EQ(recorder.seen[0].change.kind, KLChangeKind::Setting);
  // A new clip's title is a null QString, which reads as no value and not as an empty text.
  EXPECT_FALSE(recorder.seen[0].change.oldValue.isValid());  // absent before
  EXPECT_EQ(recorder.seen[0].change.newValue, QVariant("A"));
  EXPECT_EQ(recorder.seen[1].change.oldValue, QVariant("A"));

  // Options: without New and Old the change carries no values.
  Recorder bare;
  clip->addObserver(&bare, "title", 0, nullptr);
  clip->setTitle("B");
  ASSERT_EQ(bare.seen.size(), 1u);
  EXPECT_FALSE(bare.seen[0].change.newValue.isValid());
  EXPECT_FALSE(bare.seen[0].change.oldValue.isValid());
}

TEST(KLObservable, InitialAndPriorNotifications) {
  auto clip = std::make_shared<Clip>();
  clip->setInPoint(5);
  Recorder recorder;
  // Initial brings the present value, 5, during the registration itself. Prior adds a notice ahead
  // of each change, so the single change to 7 brings the count from 1 to 3.
  clip->addObserver(&recorder, "inPoint", KLObserving::New | KLObserving::Initial | KLObserving::Prior | KLObserving::Old,
                    nullptr);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(5));
  clip->setInPoint(7);
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_TRUE(recorder.seen[1].change.isPrior);
  EXPECT_EQ(recorder.seen[1].change.oldValue, QVariant(5));
  EXPECT_FALSE(recorder.seen[2].change.isPrior);
  EXPECT_EQ(recorder.seen[2].change.oldValue, QVariant(5));
  EXPECT_EQ(recorder.seen[2].change.newValue, QVariant(7));
}

TEST(KLObservable, DottedPathsFollowReplacement) {
  auto clip = std::make_shared<Clip>();
  auto first = std::make_shared<Clock>();
  auto second = std::make_shared<Clock>();
  first->setStart(10);
  second->setStart(20);
  clip->setClock(first);
  Recorder recorder;
  clip->addObserver(&recorder, "clock.start", kNewOld, nullptr);

  // The notice names the clip and the whole path, although the change was made on the clock,
  // because the clip is where the observer registered.
  first->setStart(11);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].keyPath, "clock.start");
  EXPECT_EQ(recorder.seen[0].object, clip.get());
  EXPECT_EQ(recorder.seen[0].change.oldValue, QVariant(10));
  EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(11));

  // Replacing an object in the middle of the path counts as a change of the value at its end, here
  // from the first clock's 11 to the second's 20.
  clip->setClock(second);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[1].change.oldValue, QVariant(11));
  EXPECT_EQ(recorder.seen[1].change.newValue, QVariant(20));

  first->setStart(12);  // no longer on the path
  EXPECT_EQ(recorder.seen.size(), 2u);
  second->setStart(21);
  EXPECT_EQ(recorder.seen.size(), 3u);
  // The clip's path holds one registration on whichever clock it runs through, and that
  // registration moved along with the replacement.
  EXPECT_EQ(first->observationCount(), 0);
  EXPECT_EQ(second->observationCount(), 1);

  clip->setClock(nullptr);
  ASSERT_EQ(recorder.seen.size(), 4u);
  // With no clock the path ends early, and what it leads to has no value.
  EXPECT_FALSE(recorder.seen[3].change.newValue.isValid());
  second->setStart(22);
  EXPECT_EQ(recorder.seen.size(), 4u);
}

TEST(KLObservable, DependentKeys) {
  auto clip = std::make_shared<Clip>();
  auto clock = std::make_shared<Clock>();
  clip->setClock(clock);
  clip->setOutPoint(10);
  Recorder recorder;
  clip->addObserver(&recorder, "length", kNewOld, nullptr);
  clip->addObserver(&recorder, "shifted", kNewOld, nullptr);
  clip->addObserver(&recorder, "shiftedLength", kNewOld, nullptr);

  // With out 10 and the clock at 0, the length goes from 10 to 6, shifted from 0 to 4 and
  // shiftedLength from 10 to 6.
  clip->setInPoint(4);
  // length, shifted and (through shifted) shiftedLength.
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(recorder.seen[0].keyPath, "length");
  EXPECT_EQ(recorder.seen[0].change.oldValue, QVariant(10));
  EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(6));
  EXPECT_EQ(recorder.seen[1].keyPath, "shifted");
  EXPECT_EQ(recorder.seen[2].keyPath, "shiftedLength");
  EXPECT_EQ(recorder.seen[2].change.oldValue, QVariant(10));
  EXPECT_EQ(recorder.seen[2].change.newValue, QVariant(6));
  recorder.seen.clear();

  // A clock change reaches shifted and, once, shiftedLength (through two
  // sources), but not length.
  clock->setStart(100);
  std::vector<QString> paths;
  for (const auto& n : recorder.seen) paths.push_back(n.keyPath);
  // shiftedLength is told although it stays at 6, for both its sources moved by 100. A changed
  // source is enough; the results are not compared.
  EXPECT_EQ(paths, (std::vector<QString>{"shifted", "shiftedLength"}));
  EXPECT_EQ(recorder.seen[0].change.oldValue, QVariant(4));
  EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(104));
  recorder.seen.clear();

  // Replacing the clock re-targets the dependency.
  auto other = std::make_shared<Clock>();
  clip->setClock(other);
  // The two are shifted and shiftedLength again, as both rest on clock.start.
  EXPECT_EQ(recorder.seen.size(), 2u);
  recorder.seen.clear();
  clock->setStart(5);
  // The old clock no longer belongs to the clip, so its changes reach nobody.
  EXPECT_TRUE(recorder.seen.empty());
  other->setStart(1);
  EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST(KLObservable, ListChangesAndPathsThroughLists) {
  auto reel = std::make_shared<Reel>();
  auto a = std::make_shared<Clip>();
  auto b = std::make_shared<Clip>();
  a->setTitle("a");
  b->setTitle("b");
  Recorder list;
  Recorder titles;
  reel->addObserver(&list, "clips", kNewOld | KLObserving::Initial, nullptr);
  // A path through a list yields a list too, with one title for each clip in list order.
  reel->addObserver(&titles, "clips.title", kNewOld, nullptr);
  ASSERT_EQ(list.seen.size(), 1u);  // initial: the whole (empty) list
  EXPECT_TRUE(list.seen[0].change.newValue.value<KLObjectList>().isEmpty());

  reel->insertClip(a, 0);
  reel->insertClip(b, 1);
  ASSERT_EQ(list.seen.size(), 3u);
  EXPECT_EQ(list.seen[2].change.kind, KLChangeKind::Insertion);
  EXPECT_EQ(list.seen[2].change.indexes, QList<qsizetype>{1});
  EXPECT_EQ(list.seen[2].change.newObjects, KLObjectList{b});
  ASSERT_EQ(titles.seen.size(), 2u);
  // The list itself reports an insertion, but the path through it reports a setting that carries
  // all titles.
  EXPECT_EQ(titles.seen[1].change.kind, KLChangeKind::Setting);
  EXPECT_EQ(titles.seen[1].change.newValue, QVariant(QVariantList{"a", "b"}));

  b->setTitle("B");
  ASSERT_EQ(titles.seen.size(), 3u);
  // A change in one clip is told with the complete old and new lists, not just the title that
  // changed.
  EXPECT_EQ(titles.seen[2].change.oldValue, QVariant(QVariantList{"a", "b"}));
  EXPECT_EQ(titles.seen[2].change.newValue, QVariant(QVariantList{"a", "B"}));

  reel->removeClipAt(0);
  ASSERT_EQ(list.seen.size(), 4u);
  EXPECT_EQ(list.seen[3].change.kind, KLChangeKind::Removal);
  EXPECT_EQ(list.seen[3].change.indexes, QList<qsizetype>{0});
  EXPECT_EQ(list.seen[3].change.oldObjects, KLObjectList{a});
  // Counted after the removal, so that only a notice caused by the removed clip's own change could
  // raise it.
  const std::size_t before = titles.seen.size();
  a->setTitle("gone");  // no longer in the list
  EXPECT_EQ(titles.seen.size(), before);
}

TEST(KLObservable, CollectionOperators) {
  auto reel = std::make_shared<Reel>();
  QList<std::shared_ptr<Clip>> clips;
  for (const char* title : std::initializer_list<const char*>{"x", "Y", "x", nullptr}) {
    auto clip = std::make_shared<Clip>();
    if (title) clip->setTitle(title);
    // The list holds 0 to 3 clips at this point, so the out points become 1, 2, 3 and 4, with a
    // sum of 10.
    clip->setOutPoint(static_cast<int>(clips.size()) + 1);
    clips.append(clip);
  }
  EXPECT_EQ(reel->valueForKeyPath(u"clips.@sum.outPoint"), QVariant(qint64(0)));  // empty sums to 0
  reel->setClips(clips);
  EXPECT_EQ(reel->valueForKeyPath(u"clips.@count"), QVariant(qint64(4)));
  EXPECT_EQ(reel->valueForKeyPath(u"clips.@sum.outPoint"), QVariant(qint64(10)));
  // The second x is dropped, the order is that of first appearance, and the clip without a title
  // adds nothing.
  EXPECT_EQ(reel->valueForKeyPath(u"clips.@distinctUnionOfObjects.title"), QVariant(QVariantList{"x", "Y"}));

  Recorder recorder;
  reel->addObserver(&recorder, "clips.@distinctUnionOfObjects.title", KLObserving::New, nullptr);
  // The path follows the clips' titles through the operator, so a title set on one clip brings a
  // new result.
  clips[3]->setTitle("z");
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].change.newValue, QVariant(QVariantList{"x", "Y", "z"}));
}

TEST(KLObservable, RemovalDuringNotificationAndContexts) {
  auto clip = std::make_shared<Clip>();
  Recorder first, second;
  clip->addObserver(&first, "title", 0, &kChannelA);
  clip->addObserver(&first, "title", 0, &kChannelB);
  clip->addObserver(&second, "title", 0, nullptr);
  // The first notification removes the first observer's other registration
  // and the second observer: neither is called any more.
  first.onNotify = [&] {
    // The context picks out one of the first observer's two registrations. The one with kChannelA
    // stays, which is why the next change is still heard.
    clip->removeObserver(&first, "title", &kChannelB);
    clip->removeObserver(&second, "title");
  };
  clip->setTitle("x");
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(first.seen[0].context, &kChannelA);
  EXPECT_TRUE(second.seen.empty());
  // Otherwise the next change would try to remove registrations that are already gone.
  first.onNotify = nullptr;
  clip->setTitle("y");
  EXPECT_EQ(first.seen.size(), 2u);
  EXPECT_EQ(first.observationCount(), 1);
  EXPECT_EQ(second.observationCount(), 0);
}

TEST(KLObservable, EitherSideMayGoFirst) {
  auto clock = std::make_shared<Clock>();
  {
    auto clip = std::make_shared<Clip>();
    clip->setClock(clock);
    Recorder recorder;
    clip->addObserver(&recorder, "shifted", KLObserving::New, nullptr);
    clip->addObserver(&recorder, "clock.start", KLObserving::New, nullptr);
    EXPECT_EQ(recorder.observationCount(), 2);
    {
      // An observer destroyed while registered leaves nothing behind.
      Recorder shortLived;
      clip->addObserver(&shortLived, "title", KLObserving::New, nullptr);
    }
    clip->setTitle("still fine");
    // The observed object goes first: the observer's registrations go with it,
    // and the forwarding it installed on the clock too.
    clip.reset();
    // Of the two registrations, one is for a computed key and one for a dotted path, and both
    // reach into the clock, which lives on. A leftover there would show as a notice when the clock
    // changes next.
    EXPECT_EQ(recorder.observationCount(), 0);
    clock->setStart(3);
    EXPECT_TRUE(recorder.seen.empty());
  }
  // An observer that releases the last reference to the object it is told
  // about, from inside the notification.
  auto clip = std::make_shared<Clip>();
  Recorder recorder;
  clip->addObserver(&recorder, "title", 0, nullptr);
  clip->addObserver(&recorder, "length", 0, nullptr);
  // Drops the last reference held by the test while the setter that caused the notice is still
  // running.
  recorder.onNotify = [&] { clip.reset(); };
  clip->setInPoint(1);
  // The one notice is for length, which rests on inPoint; the title did not change.
  EXPECT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.observationCount(), 0);

  // The same from a "*" notification, with registrations after it that are
  // no longer told.
  auto item = TestItem::make("a");
  int told = 0;
  auto first = item->observe("*", 0, [&](const KLChange&) {
    ++told;
    item.reset();
  });
  auto second = item->observe("*", KLObserving::Old | KLObserving::New, [&](const KLChange&) { ++told; });
  // Registered last but told first, because registrations for a named key come before those for
  // "*".
  auto named = item->observe("name", KLObserving::Old, [&](const KLChange&) { ++told; });
  item->setName("b");
  EXPECT_EQ(told, 2);  // "name" first, then the first "*"
  EXPECT_EQ(item, nullptr);
  // The tokens outlive the item and turn inactive when it goes.
  EXPECT_FALSE(first.isActive());
  EXPECT_FALSE(second.isActive());
  EXPECT_FALSE(named.isActive());
}

TEST(KLObservable, KeyValueCoding) {
  auto clip = std::make_shared<Clip>();
  auto clock = std::make_shared<Clock>();
  clip->setValueForKey(QVariant("hello"), u"title");
  clip->setValueForKey(QVariant(3), u"inPoint");
  // Objects travel as the base class pointer inside the QVariant, though the setter takes a Clock
  // pointer.
  clip->setValueForKey(QVariant::fromValue(KLObjectPtr(clock)), u"clock");
  clip->setValueForKeyPath(QVariant(40), u"clock.start");
  EXPECT_EQ(clip->title(), "hello");
  EXPECT_EQ(clip->inPoint(), 3);
  EXPECT_EQ(clip->clock(), clock);
  EXPECT_EQ(clock->start(), 40);
  EXPECT_EQ(clip->valueForKeyPath(u"clock.start"), QVariant(40));
  // The out point is still 0, so the clock's 40 is the whole result.
  EXPECT_EQ(clip->valueForKey(u"shiftedOut"), QVariant(40));
  // An invalid QVariant becomes a null QString on the way in, and the null title reads as invalid
  // again on the way out.
  clip->setValueForKey(QVariant(), u"title");  // back to no value
  EXPECT_TRUE(clip->title().isNull());
  EXPECT_FALSE(clip->valueForKey(u"title").isValid());

  KLLogCapture log;
  EXPECT_FALSE(clip->valueForKey(u"nonsense").isValid());
  clip->setValueForKey(QVariant(1), u"length");
  EXPECT_EQ(log.lines(), (QStringList{"KLObservable valueForKey: unknown key nonsense",
                                      "KLObservable setValueForKey: read-only key length"}));
  // Out 0 minus in 3, as before: the refused write was logged and changed nothing.
  EXPECT_EQ(clip->length(), -3);
}

TEST(KLObservable, ClosureObserversLiveWithTheirToken) {
  auto clip = std::make_shared<Clip>();
  int calls = 0;
  QVariant last;
  {
    // The token owns the registration, so leaving the inner scope ends it and the later 10 is not
    // heard. The closure writes to locals by reference, which therefore have to outlive the token.
    KLObservationToken token = clip->observe("inPoint", KLObserving::New, [&](const KLChange& change) {
      ++calls;
      last = change.newValue;
    });
    EXPECT_TRUE(token.isActive());
    clip->setInPoint(9);
  }
  clip->setInPoint(10);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, QVariant(9));
  EXPECT_EQ(clip->observationCount(), 0);
}

}  // namespace

namespace {

// Takes "*" changes in batches and records what it is told.
class BatchRecorder : public KLObserver {
 public:
  void observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange&, KLObservationContext) override {
    singles.push_back({object, keyPath});
  }
  // This answer sends "*" changes made within a batch to observeBatchedChanges. Those made outside
  // one still arrive singly, with the name of the changed key in place of "*".
  bool takesBatchedChanges() const override { return true; }
  void observeBatchedChanges(const std::vector<BatchedChange>& changes, KLObservationContext) override {
    batches.push_back(changes);
  }
  std::vector<std::pair<KLObservable*, QString>> singles;
  std::vector<std::vector<BatchedChange>> batches;
};

TEST(KLChangeBatch, HoldsBackAnyKeyChangesForObserversThatTakeBatches) {
  auto a = TestItem::make("a"), b = TestItem::make("b"), gone = TestItem::make("gone");
  BatchRecorder recorder;
  for (const auto& item : {a, b, gone}) item->addObserver(&recorder, "*", 0, nullptr);
  QStringList keyChanges;
  // Registered for one named key, so the batch does not delay it.
  auto token = a->observe("name", KLObserving::Old | KLObserving::New,
                          [&](const KLChange& change) { keyChanges.append(change.oldValue.toString() + ">" + change.newValue.toString()); });
  {
    KLChangeBatch outer;
    a->setName("a1");
    {
      KLChangeBatch inner;
      b->setStart(3);
      a->setKind("VFX");
      a->setName("a2");
      gone->setName("x");
    }
    EXPECT_TRUE(recorder.batches.empty());  // the outermost batch counts
    // The test holds the only reference, so this destroys an item that has a change waiting.
    gone.reset();                           // destroyed before the end: left out
    // Key observers hear every change at once, with their values.
    EXPECT_EQ(keyChanges, (QStringList{"a>a1", "a1>a2"}));
  }
  EXPECT_TRUE(recorder.singles.empty());
  ASSERT_EQ(recorder.batches.size(), 1u);
  const auto& changes = recorder.batches.front();
  // One entry for each object still alive, in the order in which they first changed.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].object, a.get());
  // The name changed twice but is listed once, and the keys stand in the order of their first
  // change.
  EXPECT_EQ(QStringList(changes[0].keys.begin(), changes[0].keys.end()), (QStringList{"name", "kind"}));
  EXPECT_EQ(changes[1].object, b.get());
  EXPECT_EQ(QStringList(changes[1].keys.begin(), changes[1].keys.end()), QStringList{"start"});

  // Outside a batch, and for observers that do not take batches, nothing waits.
  b->setName("b1");
  ASSERT_EQ(recorder.singles.size(), 1u);
  EXPECT_EQ(recorder.singles.front().second, "name");
}

// A registration removed before the batch ends is left out; one added again
// hears only what changes after it came back.
TEST(KLChangeBatch, LeavesOutRegistrationsRemovedBeforeTheEnd) {
  auto a = TestItem::make("a"), b = TestItem::make("b");
  BatchRecorder recorder;
  for (const auto& item : {a, b}) item->addObserver(&recorder, "*", 0, nullptr);
  {
    KLChangeBatch batch;
    a->setName("a1");
    b->setName("b1");
    b->setKind("VFX");
    // This drops the name and kind changes already waiting for b. The new registration below
    // starts with nothing, so only start is told for b.
    b->removeObserver(&recorder, "*", nullptr);
    a->setStart(2);
    b->addObserver(&recorder, "*", 0, nullptr);
    b->setStart(5);
  }
  ASSERT_EQ(recorder.batches.size(), 1u);
  const auto& changes = recorder.batches.front();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].object, a.get());
  EXPECT_EQ(QStringList(changes[0].keys.begin(), changes[0].keys.end()), (QStringList{"name", "start"}));
  EXPECT_EQ(changes[1].object, b.get());
  EXPECT_EQ(QStringList(changes[1].keys.begin(), changes[1].keys.end()), QStringList{"start"});
}

}  // namespace

namespace {

// One "*" registration with old and new values stands for one per key, also
// when a change is made while another is being told.
TEST(KLObservable, AnyKeyWithValues) {
  auto item = TestItem::make("a", "VFX", 10);
  QStringList told;
  auto token = item->observe("*", KLObserving::Old | KLObserving::New, [&](const KLChange& change) {
    told.append(change.oldValue.toString() + ">" + change.newValue.toString());
  });
  auto nested = item->observe("name", 0, [&](const KLChange&) {
    // The test for 10 makes this happen once: after it the start is 11.
    if (item->start() == 10) item->setStart(11);  // a change inside another's notification
  });
  item->setName("b");
  item->setKind("Text");
  // Key registrations are told first, so the nested change is heard before
  // the one that caused it; each keeps its own values.
  EXPECT_EQ(told, (QStringList{"10>11", "a>b", "VFX>Text"}));
}

}  // namespace

// Keys are kept once for the run; a class's own key texts become the kept
// ones, so setters passing them are recognised by address.
TEST(KLObservable, KeptKeysAdoptTheDescribedTexts) {
  static const QString described = QStringLiteral("keyDescribedLater");
  // Joined at run time, so the kept key has the same letters as the described text but its own
  // data at another address.
  const QString& kept = KLObservable::internedKey(QString(QStringLiteral("keyDescribed")) + QStringLiteral("Later"));
  EXPECT_NE(kept.constData(), described.constData());
  // Adopting swaps the data inside the kept entry and leaves the entry where it is, so references
  // handed out earlier still hold and see the new data.
  EXPECT_EQ(&KLObservable::adoptKey(described), &kept);  // the same kept text...
  EXPECT_EQ(kept.constData(), described.constData());    // ...now sharing the described one's data
  EXPECT_EQ(kept, described);
  EXPECT_EQ(&KLObservable::internedKey(described), &kept);
  // A lookup by string view finds the same entry as one by QString.
  EXPECT_EQ(&KLObservable::internedKey(u"keyDescribedLater"), &kept);
}
