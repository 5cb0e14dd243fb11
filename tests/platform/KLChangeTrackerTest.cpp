#include "KLTestObjects.h"
#include "KLTestPrinters.h"
#include "platform/KLChangeTracker.h"
#include "platform/KLUndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A shelf of items whose label and item names and kinds are tracked; the
// label's steps are named, the items' are not.
struct Tracked {
  Tracked() : tracker(shelf, undo, {"items", {"name", "kind"}, {"label"}, {{"label", "Label"}}}) {
    tracker.recordsAdded = [this](const KLObjectList& items) { added += items.size(); };
    tracker.recordsRemoved = [this](const KLObjectList& items) { removed += items.size(); };
    tracker.changed = [this](KLObservable*, const QString& key, const QVariant& old) {
      changes.append(key + "=" + old.toString());
    };
    shelf.setItems({a, b});
    tracker.start();
  }
  void endGesture() { undo.endEventGroup(); }

  TestShelf shelf;
  KLUndoManager undo;
  KLChangeTracker tracker;
  std::shared_ptr<TestItem> a = TestItem::make("A");
  std::shared_ptr<TestItem> b = TestItem::make("B");
  qsizetype added = 0;
  qsizetype removed = 0;
  QStringList changes;
};

QStringList names(const TestShelf& shelf) {
  QStringList result;
  for (const auto& item : shelf.items()) result.append(item->name());
  return result;
}

}  // namespace

TEST(KLChangeTracker, EveryTrackedChangeIsANamedStepUndoneAndRedone) {
  Tracked t;
  EXPECT_EQ(t.added, 2);  // the records present at start
  t.shelf.setLabel("Reel 1");
  t.endGesture();
  EXPECT_EQ(t.undo.undoMenuItemTitle(), "Undo Label");
  t.a->setName("A2");
  t.a->setKind("Text");
  t.endGesture();
  EXPECT_EQ(t.undo.undoMenuItemTitle(), "Undo");  // item keys have no name
  t.a->setStart(5);  // not a tracked key
  t.endGesture();
  EXPECT_EQ(t.undo.undoCount(), 2u);
  EXPECT_EQ(t.changes, (QStringList{"label=", "name=A", "kind="}));

  t.undo.undo();
  EXPECT_EQ(t.a->name(), "A");
  EXPECT_EQ(t.a->kind(), "");
  EXPECT_EQ(t.a->start(), 5);
  t.undo.undo();
  EXPECT_EQ(t.shelf.label(), "");
  EXPECT_EQ(t.undo.redoMenuItemTitle(), "Redo Label");
  t.undo.redo();
  t.undo.redo();
  EXPECT_EQ(t.shelf.label(), "Reel 1");
  EXPECT_EQ(t.a->name(), "A2");
  // Undo and redo tell the hook too (rules decide for themselves).
  EXPECT_EQ(t.changes.size(), 3 + 3 + 3);
}

TEST(KLChangeTracker, InsertAndRemoveAreStepsAndRemovedRecordsGoBackWhereTheyWere) {
  Tracked t;
  const auto c = TestItem::make("C");
  KLObjectList inserted;
  t.tracker.inserted = [&](const KLObjectList& records) { inserted = records; };
  t.tracker.insertRecords({c});
  t.endGesture();
  EXPECT_EQ(names(t.shelf), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(inserted, KLObjectList{c});
  EXPECT_TRUE(t.tracker.isTracking(c.get()));

  t.tracker.removeRecords({t.a, c});
  t.endGesture();
  EXPECT_EQ(names(t.shelf), QStringList{"B"});
  EXPECT_FALSE(t.tracker.isTracking(t.a.get()));
  EXPECT_EQ(t.removed, 2);
  // A record that left is no longer tracked: its changes record nothing.
  t.a->setName("changed while out");
  EXPECT_EQ(t.undo.undoCount(), 2u);

  inserted.clear();
  t.undo.undo();
  EXPECT_EQ(names(t.shelf), (QStringList{"changed while out", "B", "C"}));
  EXPECT_EQ(inserted.size(), 2);  // undo's insertion is told too
  // Tracked again once back: a new change is a step (and ends the redo).
  t.a->setName("A");
  t.endGesture();
  EXPECT_FALSE(t.undo.canRedo());
  t.undo.undo();
  EXPECT_EQ(t.a->name(), "changed while out");
  t.undo.undo();  // the insertion of C
  EXPECT_EQ(names(t.shelf), (QStringList{"changed while out", "B"}));
  EXPECT_FALSE(t.undo.canUndo());
}

TEST(KLChangeTracker, GoingAwayStopsEveryObservationAndDropsItsListSteps) {
  TestShelf shelf;
  KLUndoManager undo;
  const auto item = TestItem::make("A");
  shelf.setItems({item});
  {
    KLChangeTracker tracker(shelf, undo, {"items", {"name"}, {"label"}, {}});
    tracker.start();
    EXPECT_TRUE(item->isObserved());
    tracker.insertRecords({TestItem::make("B")});
    undo.endEventGroup();
    EXPECT_TRUE(undo.canUndo());
  }
  EXPECT_FALSE(item->isObserved());
  EXPECT_FALSE(shelf.isObserved());
  EXPECT_FALSE(undo.canUndo());
}
