// What a user types is part of the document as soon as a command needs the
// document: Save, Close and Quit right after typing, without leaving the
// field or cell, keep the typed text; a text the formatter refuses stops the
// command and stays on screen.

#include "KLSessionFixture.h"
#include "documents/KLSceneTimingsDocument.h"
#include "widgets/KLCommitTextEdit.h"
#include "widgets/KLFormattedField.h"
#include "widgets/KLTableView.h"
#include "widgets/KLTextField.h"
#include "platform/KLArrayTableModel.h"
#include "platform/KLUndoManager.h"
#include "windows/scenes/KLSceneTimingsWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A saved document with one note, open in its window, which is active.
struct OpenDocument {
  explicit OpenDocument(SessionFixture& f) : fixture(f) {
    KLEditorNotesDocument saved;
    saved.setProgramName("Before");
    saved.setProgramDescrip("Old notes");
    const KLTimecode start = KLTimecode::timecodeWithHour(10, 0, 0, 0, 25, false, false);
    saved.setProgramStartTC(start);
    auto note = std::make_shared<KLEditorNote>();
    note->setPgmInTC(start);
    note->setPgmOutTC(start.timecodeByAddingFrames(50));
    note->setTitle("Old title");
    saved.appendEditorNote(note);
    path = f.dir.filePath("Reel.klnotes");
    KLError error;
    EXPECT_TRUE(saved.writeToFile(path, KLDocumentTypes::kEditorNotes, &error));
    document = f.session.openDocument(path);
    controller = f.controller(document.get());
    window = f.session.windowForDocument(document.get());
    QApplication::setActiveWindow(window);
  }

  std::unique_ptr<KLEditorNotesDocument> reread() const {
    auto copy = std::make_unique<KLEditorNotesDocument>();
    KLError error;
    EXPECT_TRUE(copy->readFromFile(path, KLDocumentTypes::kEditorNotes, &error));
    return copy;
  }

  // Clicks into a widget and selects what it shows, as a user about to type.
  static void focusAndSelectAll(QWidget* widget) {
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
  }

  // Opens the title cell of the first row and types into its editor.
  void typeIntoTitleCell(const QString& text) {
    KLTableView* table = controller->notesTableView();
    table->setFocus();
    table->editColumn(controller->notesTableModel()->columnWithIdentifier("title"), 0, true);
    ASSERT_TRUE(table->isEditingCell());
    QTest::keyClicks(table->currentEditor(), text);
  }

  SessionFixture& fixture;
  QString path;
  std::shared_ptr<KLPlatformDocument> document;
  KLEditorNotesWindowController* controller = nullptr;
  QMainWindow* window = nullptr;
};

void pressShortcut(const char* keys) {
  const QKeyCombination combination = QKeySequence(QString::fromLatin1(keys))[0];
  QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
}

}  // namespace

TEST(KLEditInProgress, SaveWhileTypingSavesWhatIsTyped) {
  // Each field and a table cell, with the text still in the editor when the
  // user presses the Save shortcut.
  const std::pair<const char*, std::function<void(OpenDocument&)>> cases[] = {
      {"program name",
       [](OpenDocument& d) {
         OpenDocument::focusAndSelectAll(d.controller->programNameField());
         QTest::keyClicks(d.controller->programNameField(), "After");
       }},
      {"program notes",
       [](OpenDocument& d) {
         OpenDocument::focusAndSelectAll(d.controller->programNotesField());
         QTest::keyClicks(d.controller->programNotesField(), "After");
       }},
      {"title cell", [](OpenDocument& d) { d.typeIntoTitleCell("After"); }},
      {"program start", [](OpenDocument& d) {
         OpenDocument::focusAndSelectAll(d.controller->programStartField());
         // Seven digits: the typing aid adds the last separator itself.
         QTest::keyClicks(d.controller->programStartField(), "0200000");
       }}};
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    SessionFixture f;
    OpenDocument d(f);
    type(d);
    pressShortcut("Ctrl+S");
    f.session.finishSaves();
    const auto saved = d.reread();
    const QString which = QString::fromLatin1(name);
    EXPECT_EQ(saved->programName(), which == "program name" ? "After" : "Before");
    EXPECT_EQ(saved->programDescrip(), which == "program notes" ? "After" : "Old notes");
    EXPECT_EQ(saved->editorNotes().at(0)->title(), which == "title cell" ? "After" : "Old title");
    EXPECT_EQ(QString::fromStdString(saved->programStartTC().stringValue()),
              which == "program start" ? "02:00:00:00" : "10:00:00:00");
    EXPECT_FALSE(d.document->isDocumentEdited());
    EXPECT_FALSE(d.window->isWindowModified());
  }
}

TEST(KLEditInProgress, CloseAndQuitRightAfterTypingAskToSaveIt) {
  // Close: the typed name makes the document edited, so the window asks;
  // Save keeps it.
  {
    SessionFixture f;
    OpenDocument d(f);
    OpenDocument::focusAndSelectAll(d.controller->programNameField());
    QTest::keyClicks(d.controller->programNameField(), "Typed");
    pressShortcut("Ctrl+W");
    ASSERT_EQ(f.panels.alerts.size(), 1);
    EXPECT_EQ(f.panels.alerts.last().buttons.first(), "Save");
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.documents.documents().empty());
    EXPECT_EQ(d.reread()->programName(), "Typed");
  }
  // Quit with a cell still being edited: asked, and Cancel keeps the window
  // and the typed text.
  {
    SessionFixture f;
    OpenDocument d(f);
    d.typeIntoTitleCell("Typed");
    f.panels.alertAnswers.push_back({KLPanels::kThirdButton, false});  // Cancel
    pressShortcut("Ctrl+Q");
    ASSERT_EQ(f.panels.alerts.size(), 1);
    EXPECT_EQ(f.documents.documents().size(), 1u);
    EXPECT_EQ(SessionFixture::notes(d.document)->editorNotes().at(0)->title(), "Typed");
    EXPECT_TRUE(d.window->isWindowModified());
  }
}

TEST(KLEditInProgress, ARefusedTextStopsTheCommandAndStaysOnScreen) {
  SessionFixture f;
  OpenDocument d(f);
  KLFormattedField* start = d.controller->programStartField();
  OpenDocument::focusAndSelectAll(start);
  QTest::keyClicks(start, "99999999");
  pressShortcut("Ctrl+S");
  f.session.finishSaves();
  EXPECT_EQ(start->error(), "Timecode is out of range for 25.00.");
  EXPECT_TRUE(start->hasFocus());
  EXPECT_EQ(QString::fromStdString(d.reread()->programStartTC().stringValue()), "10:00:00:00");
  // Close does not close over a refused text either, and asks nothing.
  pressShortcut("Ctrl+W");
  EXPECT_TRUE(f.panels.alerts.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.documents.documents().size(), 1u);
  EXPECT_TRUE(d.window->isVisible());
  // The same in a cell: the editor stays open with the message.
  QTest::keyClick(start, Qt::Key_Escape);
  KLTableView* table = d.controller->notesTableView();
  table->setFocus();
  table->editColumn(d.controller->notesTableModel()->columnWithIdentifier("pgmOutTC"), 0, true);
  QTest::keyClicks(table->currentEditor(), "99999999");
  pressShortcut("Ctrl+S");
  f.session.finishSaves();
  EXPECT_TRUE(table->isEditingCell());
  EXPECT_EQ(table->editError(), "Timecode is out of range for 25.00.");
  EXPECT_FALSE(d.document->isDocumentEdited());
}

TEST(KLEditInProgress, TabAfterTheTypingAidAddedASeparatorCommitsTheStart) {
  SessionFixture f;
  OpenDocument d(f);
  KLFormattedField* start = d.controller->programStartField();
  for (const char* typed : {"0200000", "2:::"}) {
    SCOPED_TRACE(typed);
    OpenDocument::focusAndSelectAll(start);
    QTest::keyClicks(start, typed);
    QTest::keyClick(start, Qt::Key_Tab);
    EXPECT_FALSE(start->hasFocus());
    EXPECT_EQ(QString::fromStdString(SessionFixture::notes(d.document)->programStartTC().stringValue()),
              "02:00:00:00");
    EXPECT_EQ(start->text(), "02:00:00:00");
    d.document->undoManager().undo();
    EXPECT_EQ(QString::fromStdString(SessionFixture::notes(d.document)->programStartTC().stringValue()),
              "10:00:00:00");
    EXPECT_EQ(start->text(), "10:00:00:00");
  }
}

TEST(KLEditInProgress, AScenesWindowSavesWhatIsTypedInACell) {
  SessionFixture f;
  KLSceneTimingsDocument saved;
  auto scene = std::make_shared<KLSceneTiming>();
  scene->setSceneName("12");
  scene->setShootingDay("1");
  saved.setSceneTimings({scene});
  const QString path = f.dir.filePath("Schedule.klscenes");
  KLError error;
  ASSERT_TRUE(saved.writeToFile(path, KLDocumentTypes::kSceneTimings, &error));
  const auto document = f.session.openDocument(path);
  ASSERT_NE(document, nullptr);
  QMainWindow* window = f.session.windowForDocument(document.get());
  ASSERT_NE(window, nullptr);
  QApplication::setActiveWindow(window);
  auto* controller = static_cast<KLSceneTimingsWindowController*>(f.session.windowControllerForDocument(document.get()));
  KLTableView* table = controller->scenesTableView();
  table->setFocus();
  table->editColumn(controller->scenesTableModel()->columnWithIdentifier(KLSceneTiming::Keys::notes), 0, true);
  QTest::keyClicks(table->currentEditor(), "Night exterior");
  pressShortcut("Ctrl+S");
  f.session.finishSaves();
  KLSceneTimingsDocument reread;
  ASSERT_TRUE(reread.readFromFile(path, KLDocumentTypes::kSceneTimings, &error));
  EXPECT_EQ(reread.sceneTimings().first()->notes(), "Night exterior");
  EXPECT_FALSE(document->isDocumentEdited());
}

// Opening the File menu ends the typing, so its items know of the change:
// Revert to Saved is offered for a name still being typed.
TEST(KLEditInProgress, TheFileMenuOffersRevertForTextStillBeingTyped) {
  SessionFixture f;
  OpenDocument open(f);
  KLMainMenu* menu = f.menus.back();
  KLTextField* name = open.controller->programNameField();
  OpenDocument::focusAndSelectAll(name);
  QTest::keyClicks(name, "After");
  auto* file = qobject_cast<QMenu*>(menu->action("revert")->parent());
  ASSERT_NE(file, nullptr);
  file->popup(QPoint(0, 0));
  EXPECT_TRUE(menu->action("revert")->isEnabled());
  EXPECT_EQ(SessionFixture::notes(open.document)->programName(), "After");
  file->hide();
  f.panels.alertAnswers.push_back({KLPanels::kFirstButton, false});  // Revert
  menu->action("revert")->trigger();
  EXPECT_EQ(SessionFixture::notes(open.document)->programName(), "Before");
  EXPECT_EQ(name->text(), "Before");
}

// The autosave copy keeps what is being typed, in a cell or a field,
// without ending the edit: a crash a minute into a long note loses nothing.
TEST(KLEditInProgress, AutosaveKeepsTypingWithoutEndingTheEdit) {
  SessionFixture f;
  f.session.enableAutosave(f.dir.filePath("Autosave"), 3600 * 1000);
  OpenDocument open(f);
  const auto copy = [&] {
    // The copy is the one file of the store's folder without a suffix.
    const QDir folder(f.session.autosaveStore()->folder());
    QStringList copies = folder.entryList(QDir::Files);
    copies.removeIf([](const QString& name) { return name.contains('.'); });
    EXPECT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
    auto read = std::make_unique<KLEditorNotesDocument>();
    KLError error;
    EXPECT_TRUE(read->readFromFile(folder.filePath(copies.value(0)), KLDocumentTypes::kEditorNotes, &error))
        << error.description.toStdString();
    return read;
  };
  // A clean document with typing in a cell: copied, the typing in it.
  open.typeIntoTitleCell("Trim the pause before the cut");
  f.session.autosaveNow();
  f.session.waitForAutosave();
  ASSERT_TRUE(f.session.autosaveStore()->hasCopy(*open.document));
  EXPECT_EQ(copy()->editorNotes().first()->title(), "Trim the pause before the cut");
  KLTableView* table = open.controller->notesTableView();
  EXPECT_TRUE(table->isEditingCell());
  EXPECT_EQ(SessionFixture::notes(open.document)->editorNotes().first()->title(), "Old title");
  QTest::keyClicks(table->currentEditor(), " and hold");
  f.session.autosaveNow();
  f.session.waitForAutosave();
  EXPECT_EQ(copy()->editorNotes().first()->title(), "Trim the pause before the cut and hold");
  // The edit goes on and commits as one step.
  QTest::keyClick(table->currentEditor(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(SessionFixture::notes(open.document)->editorNotes().first()->title(), "Trim the pause before the cut and hold");

  // In the program name field too.
  KLTextField* name = open.controller->programNameField();
  OpenDocument::focusAndSelectAll(name);
  QTest::keyClicks(name, "Reel 2");
  f.session.autosaveNow();
  f.session.waitForAutosave();
  EXPECT_EQ(copy()->programName(), "Reel 2");
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(SessionFixture::notes(open.document)->programName(), "Before");
}
