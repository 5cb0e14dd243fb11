#include "platform/KLLog.h"
#include "platform/KLUndoManager.h"

#include "KLTestPrinters.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A value whose setter records its own undo, as the windows' change tracking
// does: every set, also one made while undoing or redoing, registers the set
// back to the previous value.
struct Value {
  explicit Value(KLUndoManager& manager) : undo(manager) {}
  KLUndoManager& undo;
  int value = 0;
  std::vector<int> history;

  void set(int v) {
    const int old = value;
    value = v;
    history.push_back(v);
    undo.registerUndo(this, [this, old] { set(old); });
  }
};

void endEvent() { QCoreApplication::processEvents(); }

TEST(KLUndoManager, OneGroupPerEventUndoneAndRedoneWhole) {
  KLUndoManager undo;
  Value a(undo), b(undo);
  a.set(1);
  b.set(2);
  undo.setActionName("TC Change");
  undo.setActionName("TC Changes");  // the last name set names the group
  EXPECT_TRUE(undo.canUndo());       // the open group counts
  endEvent();
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo TC Changes");
  a.set(3);
  endEvent();
  EXPECT_EQ(undo.undoCount(), 2u);
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
  // A name given when nothing is being recorded renames no closed group.
  undo.setActionName("Program Start");
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");

  undo.undo();
  EXPECT_EQ(a.value, 1);
  undo.undo();
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(b.value, 0);
  // Steps run last first.
  EXPECT_EQ(b.history, (std::vector<int>{2, 0}));
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(undo.redoMenuItemTitle(), "Redo TC Changes");

  undo.redo();
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(b.value, 2);
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo TC Changes");
  undo.redo();
  EXPECT_EQ(a.value, 3);
  EXPECT_FALSE(undo.canRedo());
  // Undo and redo again: the recorded values, not a re-run of anything else.
  undo.undo();
  undo.undo();
  undo.redo();
  EXPECT_EQ(a.value, 1);
  EXPECT_TRUE(undo.canRedo());
  // A new step after undoing clears what could be redone.
  b.set(9);
  EXPECT_FALSE(undo.canRedo());
}

TEST(KLUndoManager, UndoingAndRedoingFlags) {
  KLUndoManager undo;
  bool sawUndoing = false, sawRedoing = false;
  Value v(undo);
  v.set(1);
  undo.registerUndo(nullptr, [&] {
    sawUndoing = undo.isUndoing();
    undo.registerUndo(nullptr, [&] { sawRedoing = undo.isRedoing(); });
  });
  undo.undo();  // closes the open event group first
  EXPECT_TRUE(sawUndoing);
  EXPECT_FALSE(undo.isUndoing());
  undo.redo();
  EXPECT_TRUE(sawRedoing);
  EXPECT_FALSE(undo.isRedoing());
  EXPECT_EQ(v.value, 1);
}

TEST(KLUndoManager, ExplicitGroupsNestAndMerge) {
  KLUndoManager undo;
  Value v(undo);
  {
    KLUndoGroup outer(undo, "Program Name");
    v.set(1);
    {
      KLUndoGroup inner(undo);
      v.set(2);
    }
    EXPECT_EQ(undo.undoCount(), 0u);  // still open
    v.set(3);
  }
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Program Name");
  undo.undo();
  EXPECT_EQ(v.value, 0);
  // An explicit group inside an event's group merges into it.
  v.set(5);
  {
    KLUndoGroup group(undo);
    v.set(6);
  }
  endEvent();
  EXPECT_EQ(undo.undoCount(), 1u);
  // Empty groups leave nothing.
  { KLUndoGroup empty(undo, "Nothing"); }
  EXPECT_EQ(undo.undoCount(), 1u);
  KLLogCapture log;
  undo.endUndoGrouping();
  EXPECT_EQ(log.lines().size(), 1);
}

TEST(KLUndoManager, DisablingNests) {
  KLUndoManager undo;
  Value v(undo);
  undo.disableUndoRegistration();
  undo.disableUndoRegistration();
  v.set(1);
  undo.enableUndoRegistration();
  v.set(2);
  EXPECT_FALSE(undo.isUndoRegistrationEnabled());
  undo.enableUndoRegistration();
  EXPECT_TRUE(undo.isUndoRegistrationEnabled());
  v.set(3);
  endEvent();
  undo.undo();
  EXPECT_EQ(v.value, 2);
  EXPECT_FALSE(undo.canUndo());
}

TEST(KLUndoManager, RemovingActions) {
  KLUndoManager undo;
  Value a(undo), b(undo);
  a.set(1);
  b.set(1);
  endEvent();
  a.set(2);
  endEvent();
  undo.removeAllActionsWithTarget(&a);
  EXPECT_EQ(undo.undoCount(), 1u);  // the second group held only a's step
  undo.undo();
  EXPECT_EQ(b.value, 0);
  EXPECT_EQ(a.value, 2);

  QSignalSpy cleared(&undo, &KLUndoManager::cleared);
  a.set(3);
  undo.removeAllActions();
  endEvent();
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(undo.canRedo());
  EXPECT_EQ(cleared.count(), 1);
}

TEST(KLUndoManager, StateIdsAndSignals) {
  KLUndoManager undo;
  QSignalSpy changed(&undo, &KLUndoManager::changed);
  QSignalSpy closed(&undo, &KLUndoManager::groupClosed);
  QSignalSpy undone(&undo, &KLUndoManager::undone);
  QSignalSpy redone(&undo, &KLUndoManager::redone);
  Value v(undo);
  EXPECT_EQ(undo.stateId(), 0u);
  v.set(1);
  endEvent();
  const auto saved = undo.stateId();
  EXPECT_NE(saved, 0u);
  undo.undo();
  EXPECT_EQ(undo.stateId(), 0u);
  undo.redo();
  EXPECT_EQ(undo.stateId(), saved);  // the same state again
  undo.undo();
  v.set(7);
  endEvent();
  EXPECT_NE(undo.stateId(), saved);  // a different state
  EXPECT_EQ(closed.count(), 2);
  EXPECT_EQ(undone.count(), 2);
  EXPECT_EQ(redone.count(), 1);
  EXPECT_GE(changed.count(), 5);

  // Naming a group tells of a new name only: a gesture of many changes names
  // it at each one, and menus retitle on every changed().
  {
    KLUndoGroup group(undo);
    v.set(8);
    changed.clear();
    undo.setActionName("TC Change");
    undo.setActionName(QStringLiteral("TC ") + "Change");  // the same text, another string
    EXPECT_EQ(changed.count(), 1);
    undo.setActionName("TC Changes");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(undo.undoActionName(), "TC Changes");
  }
}

}  // namespace
