// The undo keys in every field of every window: while a field holds typing
// not yet committed, Undo undoes that typing; otherwise Undo and Redo act on
// the window's history, and the Edit menu says which.

#include "KLSessionFixture.h"
#include "documents/KLSceneTimingsDocument.h"
#include "widgets/KLFormattedField.h"
#include "widgets/KLTableView.h"
#include "widgets/KLTextField.h"
#include "platform/KLArrayTableModel.h"
#include "platform/KLUndoManager.h"
#include "windows/calculator/KLCalculatorWindowController.h"
#include "windows/scenes/KLSceneTimingsWindowController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The Undo and Redo items as the Edit menu shows them when it opens.
struct EditMenu {
  QString undo;
  bool undoEnabled;
  QString redo;
  bool redoEnabled;
};
EditMenu openEditMenu(KLMainMenu* menu) {
  auto* edit = qobject_cast<QMenu*>(menu->action("undo")->parent());
  EXPECT_NE(edit, nullptr);
  edit->popup(QPoint(0, 0));
  const EditMenu shown{menu->action("undo")->text(), menu->action("undo")->isEnabled(), menu->action("redo")->text(),
                       menu->action("redo")->isEnabled()};
  edit->hide();
  return shown;
}

void undoKey(QWidget* focus) { QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier); }
void redoKey(QWidget* focus) { QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

}  // namespace

TEST(KLUndoKeys, TheCalculatorsFieldKeepsTheFocusAndCtrlZUndoesItsHistory) {
  SessionFixture f;
  f.delegate.setCalculatorDecorator([&f](QMainWindow* window, KLWindowCommands* commands) {
    f.menus.push_back(new KLMainMenu(window, commands, f.delegate));
  });
  f.delegate.showCalculatorAction();
  KLCalculatorWindowController& calculator = f.delegate.calculator();
  KLMainMenu* menu = f.menus.back();
  QApplication::setActiveWindow(calculator.window());
  KLFormattedField* out = calculator.sourceOutField();
  const QString before = out->text();
  const qint64 framesBefore = calculator.calculator().sourceOutTC().framesSinceZero();
  out->setFocus();
  QTest::keyClick(out, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(out, "01000500");
  // Typing: the menu offers to undo the typing, and Ctrl+Z does just that.
  const EditMenu typing = openEditMenu(menu);
  EXPECT_EQ(typing.undo, "Undo Typing");
  EXPECT_FALSE(typing.redoEnabled);
  undoKey(out);
  EXPECT_EQ(out->text(), before);
  EXPECT_EQ(calculator.calculator().sourceOutTC().framesSinceZero(), framesBefore);

  // Committed with Return, the field keeps the focus: Ctrl+Z undoes the step.
  QTest::keyClick(out, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(out, "01000500");
  QTest::keyClick(out, Qt::Key_Return);
  ASSERT_TRUE(out->hasFocus());
  const qint64 typed = calculator.calculator().sourceOutTC().framesSinceZero();
  ASSERT_NE(typed, framesBefore);
  undoKey(out);
  EXPECT_EQ(calculator.calculator().sourceOutTC().framesSinceZero(), framesBefore);
  EXPECT_EQ(out->text(), before);
  redoKey(out);
  EXPECT_EQ(calculator.calculator().sourceOutTC().framesSinceZero(), typed);
  calculator.window()->close();
}

TEST(KLUndoKeys, TheProgramFieldUndoesItsTypingThenTheDocumentsSteps) {
  SessionFixture f;
  f.delegate.newDocument(1);
  KLPlatformDocument* document = f.documents.documents().front().get();
  auto* controller = static_cast<KLSceneTimingsWindowController*>(f.session.windowControllerForDocument(document));
  QMainWindow* window = f.session.windowForDocument(document);
  QApplication::setActiveWindow(window);
  KLMainMenu* menu = f.menus.back();
  auto* scenes = static_cast<KLSceneTimingsDocument*>(document);
  KLTextField* name = controller->programNameField();

  name->setFocus();
  QTest::keyClicks(name, "Reel 1");
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_EQ(scenes->programName(), "Reel 1");
  QTest::keyClicks(name, " and 2");
  EXPECT_EQ(openEditMenu(menu).undo, "Undo Typing");
  // The typing goes, and leaving the field afterwards records nothing.
  undoKey(name);
  EXPECT_EQ(name->text(), "Reel 1");
  controller->scenesTableView()->setFocus();
  EXPECT_EQ(scenes->programName(), "Reel 1");
  const EditMenu left = openEditMenu(menu);
  EXPECT_EQ(left.undo, "Undo Program Name");
  EXPECT_FALSE(left.redoEnabled);

  // Back in the field with nothing typed, Ctrl+Z is the document's Undo.
  name->setFocus();
  undoKey(name);
  EXPECT_EQ(scenes->programName(), "");
  EXPECT_EQ(name->text(), "");
  EXPECT_EQ(openEditMenu(menu).redo, "Redo Program Name");
  redoKey(name);
  EXPECT_EQ(scenes->programName(), "Reel 1");
}

TEST(KLUndoKeys, ATableCellUndoesItsTypingThenTheDocumentsSteps) {
  SessionFixture f;
  f.delegate.newDocument(0);
  KLPlatformDocument* document = f.documents.documents().front().get();
  KLEditorNotesWindowController* controller = f.controller(document);
  QApplication::setActiveWindow(f.session.windowForDocument(document));
  KLMainMenu* menu = f.menus.back();
  controller->addNewItemAction();
  document->undoManager().endEventGroup();
  KLTableView* table = controller->notesTableView();
  table->setFocus();
  table->editColumn(controller->notesTableModel()->columnWithIdentifier("title"), 0, true);
  ASSERT_TRUE(table->isEditingCell());
  QTest::keyClicks(table->currentEditor(), "Trim the pause");
  EXPECT_EQ(openEditMenu(menu).undo, "Undo Typing");
  undoKey(table->currentEditor());
  EXPECT_FALSE(table->isEditingCell());
  auto* notes = SessionFixture::notes(f.documents.documents().front());
  ASSERT_EQ(notes->editorNotes().size(), 1);
  EXPECT_EQ(notes->editorNotes().first()->title(), "New note");
  // Then the document's own step: the new note goes.
  undoKey(table);
  EXPECT_TRUE(notes->editorNotes().isEmpty());
  redoKey(table);
  EXPECT_EQ(notes->editorNotes().size(), 1);
}
