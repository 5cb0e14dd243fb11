#include "platform/KLArrayController.h"
#include "platform/KLPointerIndex.h"

#include "KLTestObjects.h"
#include "KLTestPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const KLObjectList& objects) {
  QStringList result;
  for (const KLObjectPtr& object : objects) result << object->valueForKey(u"name").toString();
  return result;
}

struct Fixture {
  std::shared_ptr<TestShelf> shelf = std::make_shared<TestShelf>();
  std::shared_ptr<KLArrayController> controller = std::make_shared<KLArrayController>();
  TestShelf::Items items;

  Fixture() {
    items = {TestItem::make("Café", "VFX", 30, 3), TestItem::make("dissolve", "vfx", 10, 1),
             TestItem::make("Music cue", "Sound", 20, 5), TestItem::make("Title card", "Graphics", 40, 2)};
    shelf->setItems(items);
    controller->bindContent(shelf.get(), "items");
  }
};

TEST(KLPredicate, ContainsIgnoringCaseAndDiacritics) {
  auto item = TestItem::make("Café au lait", "VFX");
  EXPECT_TRUE(KLPredicate::contains("name", "CAFE", true, true).evaluate(*item));
  EXPECT_FALSE(KLPredicate::contains("name", "CAFE", true, false).evaluate(*item));
  EXPECT_FALSE(KLPredicate::contains("name", "cafe", false, false).evaluate(*item));
  EXPECT_TRUE(KLPredicate::contains("name", "AU", true, false).evaluate(*item));
  EXPECT_TRUE(KLPredicate::contains("name", QStringLiteral("\u00c9"), true, false).evaluate(*item));  // É against é
  EXPECT_FALSE(KLPredicate::contains("kind", "x", true, true).evaluate(*TestItem::make("a")));  // absent never matches

  const auto format = KLPredicate::predicateWithFormat("%K contains[cd] %@", {"name", "lait"});
  ASSERT_TRUE(format);
  EXPECT_TRUE(format->evaluate(*item));
  const auto equality = KLPredicate::predicateWithFormat("kind = %@", {"VFX"});
  ASSERT_TRUE(equality);
  EXPECT_TRUE(equality->evaluate(*item));
  EXPECT_FALSE(equality->evaluate(*TestItem::make("x", "vfx")));  // exact
  EXPECT_FALSE(KLPredicate::predicateWithFormat("name LIKE %@", {"x"}));
  EXPECT_FALSE(KLPredicate::predicateWithFormat("%K contains %@", {"name"}));  // an argument short

  const KLPredicate both = KLPredicate::andPredicateWithSubpredicates(
      {*equality, KLPredicate::orPredicateWithSubpredicates({KLPredicate::contains("name", "zzz", true, true),
                                                             KLPredicate::contains("name", "caf", true, true)})});
  EXPECT_TRUE(both.evaluate(*item));
  EXPECT_EQ(both.keyPaths(), (QStringList{"kind", "name"}));
}

// A narrower predicate: the same conditions, each contains text holding the
// wider one's (folded as it compares), the same equalities.
TEST(KLPredicate, NarrowsWhenEachConditionHoldsTheWiderOnes) {
  const auto any = [](const QString& text) {
    return KLPredicate::orPredicateWithSubpredicates(
        {KLPredicate::contains("name", text, true, true), KLPredicate::contains("kind", text, true, true)});
  };
  const KLPredicate kind = KLPredicate::equals("kind", "VFX");
  struct Case {
    KLPredicate narrower, wider;
    bool narrows;
  } cases[] = {
      {any("shot 1"), any("shot "), true},
      {any("shot"), any("shot"), true},
      {any("SHOT 1"), any("shot"), true},       // compared folded
      {any("Café"), any("cafe"), true},
      {any("a shot"), any("shot"), true},        // the wider text anywhere in it
      {any("shot"), any("shot 1"), false},       // wider, not narrower
      {any("sho"), any("shot"), false},
      {KLPredicate::contains("name", "shot 1", true, true), any("shot"), false},  // another structure
      {KLPredicate::contains("name", "shot 1", false, false), KLPredicate::contains("name", "shot", true, true), false},
      {KLPredicate::contains("kind", "shot 1", true, true), KLPredicate::contains("name", "shot", true, true), false},
      {KLPredicate::andPredicateWithSubpredicates({any("shot 1"), kind}),
       KLPredicate::andPredicateWithSubpredicates({any("shot"), kind}), true},
      {KLPredicate::andPredicateWithSubpredicates({any("shot 1"), kind}),
       KLPredicate::andPredicateWithSubpredicates({any("shot"), KLPredicate::equals("kind", "Sound")}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.narrower.narrows(c.wider), c.narrows) << c.narrower.predicateFormat().toStdString() << " narrows "
                                                       << c.wider.predicateFormat().toStdString();
}

TEST(KLArrayController, FiltersAndSorts) {
  Fixture f;
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "dissolve", "Music cue", "Title card"}));
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"dissolve", "Music cue", "Café", "Title card"}));
  f.controller->setFilterPredicate(KLPredicate::contains("kind", "VFX", true, true));
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"dissolve", "Café"}));
  f.controller->setSortDescriptors({KLSortDescriptor::caseInsensitive("kind", false), KLSortDescriptor("name", true)});
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "dissolve"}));
  f.controller->setFilterPredicate(std::nullopt);
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "dissolve", "Music cue", "Title card"}));
  EXPECT_EQ(f.controller->valueForKeyPath(u"arrangedObjects.@sum.pages"), QVariant(qint64(11)));
}

// Typing more of a search filters what is shown, in its order; what it
// shows is what a filter set afresh shows, through narrowing, widening and
// a member changed meanwhile.
TEST(KLArrayController, ANarrowerFilterShowsWhatAFreshOneWould) {
  Fixture f;
  f.items.append(TestItem::make("Cue two", "sound", 5, 1));
  f.items.append(TestItem::make("Title cue", "Graphics", 35, 1));
  f.shelf->setItems(f.items);
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  const auto search = [](const QString& text) {
    return KLPredicate::orPredicateWithSubpredicates(
        {KLPredicate::contains("name", text, true, true), KLPredicate::contains("kind", text, true, true)});
  };
  const auto fresh = [&](const QString& text) {
    KLArrayController other;
    other.bindContent(f.shelf.get(), "items");
    other.setSortDescriptors({KLSortDescriptor("start", true)});
    other.setFilterPredicate(search(text));
    return names(other.arrangedObjects());
  };
  int changes = 0;
  auto token = f.controller->observe("arrangedObjects", 0, [&](const KLChange&) { ++changes; });
  for (const QString text : {"c", "cu", "cue", "cue t", "cue", "CUE", "cue"}) {
    SCOPED_TRACE(text.toStdString());
    f.controller->setFilterPredicate(search(text));
    EXPECT_EQ(names(f.controller->arrangedObjects()), fresh(text));
  }
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Cue two", "Music cue", "Title cue"}));
  // Narrowed: one change when objects leave, none when the same stay.
  changes = 0;
  f.controller->setFilterPredicate(search("cue "));  // drops "Music cue"
  EXPECT_EQ(changes, 1);
  changes = 0;
  f.controller->setFilterPredicate(search("cue t"));
  EXPECT_EQ(changes, 0);
  f.items[4]->setName("Cue three");  // still passes
  f.controller->setFilterPredicate(search("cue th"));
  EXPECT_EQ(names(f.controller->arrangedObjects()), fresh("cue th"));
  EXPECT_EQ(names(f.controller->arrangedObjects()), QStringList{"Cue three"});
  // A sort value changed while filtered: the next filter sorts again.
  f.items[2]->setStart(1);    // Music cue, hidden now, to the front
  f.items[5]->setStart(100);  // Title cue to the back
  f.controller->setFilterPredicate(search("c"));
  EXPECT_EQ(names(f.controller->arrangedObjects()), fresh("c"));
  EXPECT_EQ(names(f.controller->arrangedObjects()).first(), "Music cue");
  EXPECT_EQ(names(f.controller->arrangedObjects()).last(), "Title cue");
}

TEST(KLArrayController, KeepsItselfArrangedWhenMembersChange) {
  Fixture f;
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  f.controller->setFilterPredicate(KLPredicate::contains("name", "c", true, true));
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Music cue", "Café", "Title card"}));
  std::vector<KLChange> changes;
  auto token = f.controller->observe("arrangedObjects", 0, [&](const KLChange& c) { changes.push_back(c); });

  f.items[0]->setStart(5);  // Café moves to the front
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "Music cue", "Title card"}));
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].kind, KLChangeKind::Removal);
  EXPECT_EQ(changes[0].indexes, QList<qsizetype>{1});
  EXPECT_EQ(changes[1].kind, KLChangeKind::Insertion);
  EXPECT_EQ(changes[1].indexes, QList<qsizetype>{0});
  changes.clear();

  f.items[1]->setName("Crossfade");  // now passes the filter
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "Crossfade", "Music cue", "Title card"}));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, KLChangeKind::Insertion);
  EXPECT_EQ(changes[0].indexes, QList<qsizetype>{1});
  changes.clear();

  f.items[3]->setName("Title");  // no longer passes
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "Crossfade", "Music cue"}));
  EXPECT_EQ(changes.size(), 1u);
  changes.clear();

  // With the sort order emptied, member changes no longer re-sort.
  f.controller->setSortDescriptors({});
  f.items[0]->setStart(99);
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Café", "Crossfade", "Music cue"}));
  EXPECT_TRUE(changes.empty());
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Crossfade", "Music cue", "Café"}));
}

// Batches of many changes are checked as a whole: a move anywhere among them,
// even after hundreds that keep their places, rearranges; with a filter,
// every changed member is asked again.
TEST(KLArrayController, LargeBatchesRearrangeWhateverMoved) {
  auto shelf = std::make_shared<TestShelf>();
  TestShelf::Items items;
  for (int i = 0; i < 1500; ++i) items.push_back(TestItem::make(QStringLiteral("item %1").arg(i), "VFX", i * 10));
  shelf->setItems(items);
  KLArrayController controller;
  controller.bindContent(shelf.get(), "items");
  controller.setSortDescriptors({KLSortDescriptor("start", true)});
  const auto starts = [&] {
    QList<int> result;
    for (const KLObjectPtr& object : controller.arrangedObjects()) result << object->valueForKey(u"start").toInt();
    return result;
  };
  {
    KLChangeBatch batch;  // every item later by the same amount, and the last one to the front
    for (const auto& item : items) item->setStart(item->start() + 5);
    items.back()->setStart(-1);
  }
  ASSERT_EQ(controller.arrangedObjects().size(), 1500);
  EXPECT_EQ(controller.arrangedObjects().first(), items.back());
  QList<int> sorted = starts();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(starts(), sorted);

  controller.setFilterPredicate(KLPredicate::equals("kind", "VFX"));
  {
    KLChangeBatch batch;  // hundreds that stay, then one that leaves the filter
    for (const auto& item : items) item->setStart(item->start() + 5);
    items[1400]->setKind("Sound");
  }
  EXPECT_EQ(controller.arrangedObjects().size(), 1499);
  EXPECT_FALSE(controller.arrangedObjects().contains(items[1400]));
}

// A controller over the same list as another hears its members through it:
// one observation per member for both, and the same arrangement as its own.
TEST(KLArrayController, MembersHeardThroughASource) {
  Fixture f;
  const qsizetype alone = f.items[0]->observationCount();
  KLArrayController shown;
  shown.setMemberSource(f.controller.get());
  shown.bindContent(f.shelf.get(), "items");
  shown.setSortDescriptors({KLSortDescriptor("start", true)});
  shown.setFilterPredicate(KLPredicate::contains("name", "c", true, true));
  EXPECT_EQ(f.items[0]->observationCount(), alone);  // no observation of its own
  EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Music cue", "Café", "Title card"}));

  f.items[0]->setStart(5);  // one change
  EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Café", "Music cue", "Title card"}));
  {
    KLChangeBatch batch;  // and a batch of them
    f.items[0]->setStart(50);
    f.items[1]->setName("Crossfade");
    EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Café", "Music cue", "Title card"}));
  }
  EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Crossfade", "Music cue", "Title card", "Café"}));

  // Back to observing the members itself.
  shown.setMemberSource(nullptr);
  EXPECT_EQ(f.items[0]->observationCount(), alone + 1);
  f.items[0]->setStart(1);
  EXPECT_EQ(names(shown.arrangedObjects()).first(), "Café");
  shown.setMemberSource(f.controller.get());
  EXPECT_EQ(f.items[0]->observationCount(), alone);
  f.items[0]->setStart(45);
  EXPECT_EQ(names(shown.arrangedObjects()).last(), "Café");

  // Arranged as the source (same order, no filter): batches that move
  // nothing, and batches that move something, leave both right.
  shown.setFilterPredicate(std::nullopt);
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  ASSERT_EQ(shown.arrangedObjects(), f.controller->arrangedObjects());
  {
    KLChangeBatch batch;
    for (const auto& item : f.items) item->setStart(item->start() + 100);  // every item, same order
  }
  EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Crossfade", "Music cue", "Title card", "Café"}));
  {
    KLChangeBatch batch;
    f.items[2]->setStart(0);  // Music cue to the front
  }
  EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Music cue", "Crossfade", "Title card", "Café"}));
  EXPECT_EQ(shown.arrangedObjects(), f.controller->arrangedObjects());
  // A source in another order is no shortcut.
  f.controller->setSortDescriptors({KLSortDescriptor("name", false)});
  {
    KLChangeBatch batch;
    f.items[2]->setStart(500);
  }
  EXPECT_EQ(names(shown.arrangedObjects()), (QStringList{"Crossfade", "Title card", "Café", "Music cue"}));
}

TEST(KLArrayController, SelectionFollowsObjectsAndSkipsHiddenOnes) {
  Fixture f;
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  f.controller->setFilterPredicate(KLPredicate::equals("kind", "VFX"));
  f.controller->setSelectedObjects({f.items[0], f.items[2]});  // Music cue is hidden
  EXPECT_EQ(names(f.controller->selectedObjects()), QStringList{"Café"});
  f.controller->setFilterPredicate(std::nullopt);
  EXPECT_EQ(f.controller->selectionIndexes(), QList<qsizetype>{2});
  f.items[0]->setStart(0);  // moves to the front, stays selected
  EXPECT_EQ(f.controller->selectionIndexes(), QList<qsizetype>{0});
  EXPECT_EQ(f.controller->selectionIndex(), 0);
  f.controller->setSelectionIndexes({1, 3, 7});
  EXPECT_EQ(names(f.controller->selectedObjects()), (QStringList{"dissolve", "Title card"}));
  // Hiding a selected object deselects it, for good.
  f.controller->setFilterPredicate(KLPredicate::contains("name", "title", true, true));
  f.controller->setFilterPredicate(std::nullopt);
  EXPECT_EQ(names(f.controller->selectedObjects()), QStringList{"Title card"});
  f.controller->setSelectionIndex(-1);
  EXPECT_EQ(f.controller->selectionIndex(), -1);
}

TEST(KLArrayController, AddAndRemoveGoThroughTheOwner) {
  Fixture f;
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  std::vector<KLChange> ownerChanges;
  auto token = f.shelf->observe("items", 0, [&](const KLChange& c) { ownerChanges.push_back(c); });

  auto added = TestItem::make("Wipe", "VFX", 25);
  f.controller->addObjects({added});
  ASSERT_EQ(ownerChanges.size(), 1u);
  EXPECT_EQ(ownerChanges[0].kind, KLChangeKind::Insertion);
  EXPECT_EQ(ownerChanges[0].indexes, QList<qsizetype>{4});
  EXPECT_EQ(f.shelf->items().size(), 5);
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"dissolve", "Music cue", "Wipe", "Café", "Title card"}));
  EXPECT_EQ(names(f.controller->selectedObjects()), QStringList{"Wipe"});

  f.controller->removeObjectsAtArrangedObjectIndexes({0, 2});
  ASSERT_EQ(ownerChanges.size(), 2u);
  EXPECT_EQ(ownerChanges[1].kind, KLChangeKind::Removal);
  EXPECT_EQ(ownerChanges[1].indexes, (QList<qsizetype>{1, 4}));
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Music cue", "Café", "Title card"}));
  EXPECT_TRUE(f.controller->selectedObjects().isEmpty());

  // The owner changed behind the controller's back: it follows.
  f.shelf->insertItems({TestItem::make("Zoom", "VFX", 1)}, {0});
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Zoom", "Music cue", "Café", "Title card"}));
  f.shelf->setItems({});
  EXPECT_TRUE(f.controller->arrangedObjects().isEmpty());
}

TEST(KLArrayController, AggregatesAreRenotified) {
  Fixture f;
  QVariant distinct;
  int sumNotes = 0, selectedNotes = 0;
  auto kinds = f.controller->observe("arrangedObjects.@distinctUnionOfObjects.kind", KLObserving::New,
                                     [&](const KLChange& c) { distinct = c.newValue; });
  auto sum = f.controller->observe("arrangedObjects.@sum.pages", 0, [&](const KLChange&) { ++sumNotes; });
  auto selected = f.controller->observe("selectedObjects.pages", 0, [&](const KLChange&) { ++selectedNotes; });

  f.items[2]->setKind("VFX");  // member change
  EXPECT_EQ(distinct, QVariant(QVariantList{"VFX", "vfx", "Graphics"}));
  f.controller->setFilterPredicate(KLPredicate::equals("kind", "vfx"));  // arrangement change
  EXPECT_EQ(distinct, QVariant(QVariantList{"vfx"}));
  EXPECT_EQ(sumNotes, 1);  // the kind change did not touch pages; the new arrangement did
  f.controller->setSelectionIndex(0);  // selection change
  EXPECT_EQ(selectedNotes, 2);         // arrangement, then selection
  f.items[1]->setPages(9);             // member of the selection
  EXPECT_EQ(selectedNotes, 3);
  EXPECT_EQ(f.controller->valueForKeyPath(u"selectedObjects.@sum.pages"), QVariant(qint64(9)));
  EXPECT_EQ(sumNotes, 2);
  f.items[0]->setPages(100);  // hidden: neither sum nor selection hears it
  EXPECT_EQ(sumNotes, 2);
  EXPECT_EQ(selectedNotes, 3);
}

}  // namespace

TEST(KLArrayController, OnlyWhatTheFilterAndSortReadRearranges) {
  Fixture f;
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  f.controller->setFilterPredicate(KLPredicate::contains("kind", "vfx", true, true));
  int arrangements = 0;
  const KLObservationToken token = f.controller->observe("arrangedObjects", 0, [&](const KLChange&) { ++arrangements; });
  // Not read by the filter or the sort order: nothing to do.
  f.items[0]->setPages(9);
  f.items[0]->setName("Renamed");
  // The same filter again: nothing either.
  f.controller->setFilterPredicate(KLPredicate::contains("kind", "vfx", true, true));
  EXPECT_EQ(arrangements, 0);
  // Read by the sort order, and by the filter.
  f.items[0]->setStart(5);
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Renamed", "dissolve"}));
  f.items[2]->setKind("VFX");
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Renamed", "dissolve", "Music cue"}));
  EXPECT_EQ(arrangements, 3);  // the move (a removal and an insertion) and the insertion
  // Equal predicates are equal by structure, not by identity.
  EXPECT_EQ(KLPredicate::contains("kind", "a", true, true), KLPredicate::contains("kind", "a", true, true));
  EXPECT_FALSE(KLPredicate::contains("kind", "a", true, true) == KLPredicate::contains("kind", "a", true, false));
}

TEST(KLArrayController, ASortOrderThatKeepsTheOrderIsNoNewArrangement) {
  Fixture f;
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  int arrangements = 0;
  const KLObservationToken token = f.controller->observe("arrangedObjects", 0, [&](const KLChange&) { ++arrangements; });
  // Suspended, the objects move without re-sorting; restored, the order they
  // kept is no new arrangement.
  f.controller->setSortDescriptors({});
  for (const auto& item : f.items) item->setStart(item->start() + 100);
  f.controller->setSortDescriptors({KLSortDescriptor("start", true)});
  EXPECT_EQ(arrangements, 0);
  // An order that differs is one.
  f.controller->setSortDescriptors({KLSortDescriptor("start", false)});
  EXPECT_EQ(arrangements, 1);
  EXPECT_EQ(names(f.controller->arrangedObjects()), (QStringList{"Title card", "Café", "Music cue", "dissolve"}));
}

// The index an array controller keeps of its arrangement: each object at its
// first position, null entries and strangers not found, over enough objects
// for addresses to collide in the table.
TEST(KLPointerIndex, FindsEachObjectAtItsFirstPosition) {
  QList<std::shared_ptr<int>> list;
  for (int i = 0; i < 5000; ++i) list.append(std::make_shared<int>(i));
  list.insert(10, nullptr);
  list.append(list[3]);  // again, later
  KLPointerIndex index;
  EXPECT_EQ(index.indexOf(list[0].get()), -1);  // nothing indexed yet
  index.assign(list);
  for (qsizetype i = 0; i < list.size() - 1; ++i) {
    if (!list[i]) continue;
    ASSERT_EQ(index.indexOf(list[i].get()), i) << i;
  }
  EXPECT_EQ(index.indexOf(list.last().get()), 3);
  EXPECT_EQ(index.indexOf(nullptr), -1);
  const auto stranger = std::make_shared<int>(-1);
  EXPECT_EQ(index.indexOf(stranger.get()), -1);
  index.assign(QList<std::shared_ptr<int>>{stranger});
  EXPECT_EQ(index.indexOf(stranger.get()), 0);
  EXPECT_EQ(index.indexOf(list[1].get()), -1);
}
