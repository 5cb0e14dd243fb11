/*
 * Drives a small text document through editing, undo, saving and reverting, and a document
 * controller through making, opening and listing documents. TextDocument reads and writes one
 * property list key, while the base class under test keeps the edited state, the file path and the
 * undo history. Where an undo follows new edits, endEvent runs first so that the edit stands as
 * its own undo step.
 */
#include "platform/KLDocumentController.h"
#include "platform/KLPlatformDocument.h"
#include "platform/KLPropertyList.h"

#include "KLTestPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A document of one text, whose setter records its undo step as the windows'
// change tracking does.
class TextDocument : public KLPlatformDocument {
 public:
  QString text() const { return text_; }
  void setText(const QString& value) {
    const QString old = text_;
    changeValueForKey(u"text", [&] { text_ = value; });
    // Undoing calls setText again, which registers the opposite step, and that is what redo runs.
    // After "" becomes "one", undo sets "" and records the way back to "one".
    undoManager().registerUndo(this, [this, old] { setText(old); });
  }

  bool readFromFile(const QString& path, const QString&, KLError* error) override {
    QString message;
    const auto root = KLPropertyList::readFile(path, &message);
    // A readable file without the Text key fails with the same code as an unreadable one. text_ is
    // still untouched here, which a failed revert relies on.
    if (!root || !root->contains("Text")) {
      if (error) *error = {"TestDomain", -4, message, {}};
      return false;
    }
    changeValueForKey(u"text", [&] { text_ = root->value("Text").toString(); });
    return true;
  }
  bool writeToFile(const QString& path, const QString&, KLError* error) const override {
    KLPropertyListDictionary root;
    root.insert("Text", text_);
    QString message;
    if (KLPropertyList::writeFile(root, path, &message)) return true;
    if (error) *error = {"TestDomain", -4, message, {}};
    return false;
  }

 private:
  QString text_;
};

// Runs the pending events, which closes the open undo group. Without it, edits made one after the
// other would share a group and one undo would take back both.
void endEvent() { QCoreApplication::processEvents(); }

TEST(KLPlatformDocument, EditedStateFollowsTheUndoHistory) {
  QTemporaryDir folder;
  TextDocument document;
  std::vector<bool> announced;
  auto token = document.observe("documentEdited", KLObserving::New,
                                [&](const KLChange& c) { announced.push_back(c.newValue.toBool()); });
  EXPECT_FALSE(document.isDocumentEdited());
  document.setText("one");
  EXPECT_TRUE(document.isDocumentEdited());  // before the event's group closes
  endEvent();
  document.undoManager().undo();
  EXPECT_FALSE(document.isDocumentEdited());  // back at the clean point
  document.undoManager().redo();
  EXPECT_TRUE(document.isDocumentEdited());

  ASSERT_TRUE(document.saveToFile(folder.filePath("a.txtdoc"), nullptr));
  EXPECT_FALSE(document.isDocumentEdited());
  document.setText("two");
  endEvent();
  document.undoManager().undo();
  EXPECT_FALSE(document.isDocumentEdited());
  // The file holds "one" and this undo brings back the empty text, so stepping behind the save
  // counts as an edit too.
  document.undoManager().undo();  // past the save
  EXPECT_TRUE(document.isDocumentEdited());
  document.undoManager().redo();
  EXPECT_FALSE(document.isDocumentEdited());
  document.undoManager().undo();
  // Registering this step drops the redo step that led back to "one". The undo below lands on the
  // empty text, so the document stays edited.
  document.setText("three");  // new work: the saved state cannot come back
  endEvent();
  document.undoManager().undo();
  EXPECT_TRUE(document.isDocumentEdited());
  // Only changes of the state are announced: "three" and its undo add nothing, as the state was
  // already true. That leaves four pairs of true and false, then the true from undoing past the
  // save.
  EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false, true, false, true, false, true}));

  // Clearing the history keeps an edited document edited.
  document.undoManager().removeAllActions();
  EXPECT_TRUE(document.isDocumentEdited());
  document.updateChangeCount(KLChangeCount::Cleared);
  document.undoManager().removeAllActions();
  EXPECT_FALSE(document.isDocumentEdited());
  document.updateChangeCount(KLChangeCount::Done);
  EXPECT_TRUE(document.isDocumentEdited());
  document.updateChangeCount(KLChangeCount::Undone);
  EXPECT_FALSE(document.isDocumentEdited());
}

TEST(KLPlatformDocument, ContentsReadFromElsewhereAreUnsavedWithoutAFile) {
  QTemporaryDir folder;
  TextDocument document;
  // Unlike an undo step, this mark outlives an emptied history; here the successful save takes it
  // away.
  document.updateChangeCount(KLChangeCount::ReadOtherContents);
  document.undoManager().removeAllActions();
  EXPECT_TRUE(document.isDocumentEdited());
  EXPECT_TRUE(document.fileURL().isEmpty());
  ASSERT_TRUE(document.saveToFile(folder.filePath("imported.txtdoc"), nullptr));
  EXPECT_FALSE(document.isDocumentEdited());
}

TEST(KLPlatformDocument, SaveAndRevertFailuresChangeNothing) {
  QTemporaryDir folder;
  const QString path = folder.filePath("doc.txtdoc");
  TextDocument document;
  document.setText("saved");
  ASSERT_TRUE(document.saveToFile(path, nullptr));
  EXPECT_EQ(document.displayName(), "doc.txtdoc");
  document.setText("unsaved");

  KLError error;
  // The folder does not exist, so writeToFile fails and its code -4 must reach the caller, with
  // the path of the earlier save kept.
  EXPECT_FALSE(document.saveToFile(folder.filePath("no/such/folder/x.txtdoc"), &error));
  EXPECT_EQ(error.code, -4);
  EXPECT_EQ(document.fileURL(), path);
  EXPECT_TRUE(document.isDocumentEdited());

  ASSERT_TRUE(document.revertToSaved(&error));
  EXPECT_EQ(document.text(), "saved");
  EXPECT_FALSE(document.isDocumentEdited());
  EXPECT_FALSE(document.undoManager().canUndo());

  document.setText("edited again");
  // With the file gone, readFromFile fails before it assigns, and both the text and its undo step
  // must survive the attempt.
  QFile::remove(path);
  EXPECT_FALSE(document.revertToSaved(&error));
  EXPECT_EQ(document.text(), "edited again");
  EXPECT_TRUE(document.isDocumentEdited());
  EXPECT_TRUE(document.undoManager().canUndo());
}

TEST(KLDocumentController, MakesOpensAndListsDocuments) {
  QTemporaryDir folder;
  KLDocumentController controller;
  controller.registerDocumentType("TextDocument", ".txtdoc", [] { return std::make_shared<TextDocument>(); });
  EXPECT_EQ(controller.typeForFileName("/a/b/notes.TXTDOC"), "TextDocument");
  EXPECT_EQ(controller.extensionForType("TextDocument"), "txtdoc");

  auto first = controller.makeUntitledDocumentOfType("TextDocument", nullptr);
  auto second = controller.makeUntitledDocumentOfType("TextDocument", nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->displayName(), "Untitled");
  EXPECT_EQ(second->displayName(), "Untitled 2");
  KLError error;
  EXPECT_FALSE(controller.makeUntitledDocumentOfType("Nope", &error));

  static_cast<TextDocument&>(*first).setText("hello");
  const QString path = folder.filePath("hello.txtdoc");
  ASSERT_TRUE(first->saveToFile(path, nullptr));
  // Making or saving a document does not list it: second is never added, so the counts below leave
  // it out.
  controller.addDocument(first);
  bool alreadyOpen = false;
  EXPECT_EQ(controller.openDocumentWithContentsOfFile(folder.path() + "/./hello.txtdoc", &error, &alreadyOpen), first);
  EXPECT_TRUE(alreadyOpen);

  // first still owns the old document, so the reopened one cannot take over its address and the
  // pointer comparison below is meaningful.
  controller.removeDocument(first.get());
  auto reopened = controller.openDocumentWithContentsOfFile(path, &error, &alreadyOpen);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(alreadyOpen);
  EXPECT_NE(reopened, first);
  EXPECT_EQ(static_cast<TextDocument&>(*reopened).text(), "hello");
  EXPECT_FALSE(reopened->isDocumentEdited());
  EXPECT_EQ(controller.documents().size(), 1u);

  EXPECT_FALSE(controller.openDocumentWithContentsOfFile(folder.filePath("x.unknown"), &error));
  EXPECT_TRUE(error.description.contains("x.unknown"));
  QFile broken(folder.filePath("broken.txtdoc"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // Well-formed XML, but its root is an array where a dictionary is needed, so opening fails and
  // nothing is listed.
  broken.write("<plist><array/></plist>");
  broken.close();
  EXPECT_FALSE(controller.openDocumentWithContentsOfFile(broken.fileName(), &error));
  EXPECT_EQ(controller.documents().size(), 1u);
}

}  // namespace
