// Files that are never lost: a file changed on disk by someone else is not
// replaced without asking, and unsaved work survives a killed application.

#include "KLSessionFixture.h"
#include "KLTestPrinters.h"
#include "platform/KLAutosaveStore.h"
#include <QTemporaryDir>
#include "platform/KLPropertyList.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLEditorNotesEditing.h"
#include "documents/KLDocumentTypes.h"
#include "platform/KLLog.h"
#include "platform/KLUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Someone else's save: new contents and a modification time of its own.
void saveElsewhere(const QString& path, const QString& program) {
  KLEditorNotesDocument theirs;
  theirs.setProgramName(program);
  ASSERT_TRUE(theirs.writeToFile(path, KLDocumentTypes::kEditorNotes, nullptr));
  const struct timespec times[2] = {{0, UTIME_NOW}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString programIn(const QString& path) {
  KLEditorNotesDocument document;
  EXPECT_TRUE(document.readFromFile(path, KLDocumentTypes::kEditorNotes, nullptr));
  return document.programName();
}

// Another window comes to the front and goes, and `window` is active again,
// as when the user comes back to it.
void activateAgain(QMainWindow* window) {
  auto* other = new QMainWindow;
  other->show();
  other->activateWindow();
  QApplication::processEvents();
  delete other;
  window->activateWindow();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(KLFileSafety, SaveAsksBeforeReplacingAFileChangedOnDisk) {
  SessionFixture app;
  const QString path = app.savedDocument("shared.klnotes", "mine");
  auto document = app.session.openDocument(path);
  ASSERT_TRUE(document);
  SessionFixture::notes(document)->setProgramName("my edit");
  saveElsewhere(path, "theirs");
  ASSERT_TRUE(document->fileChangedOnDisk());

  // Cancel keeps their file and my changes.
  app.panels.alertAnswers = {{KLPanels::kThirdButton, false}};
  EXPECT_FALSE(app.session.saveDocument(document.get(), nullptr));
  ASSERT_EQ(app.panels.alerts.size(), 1);
  EXPECT_TRUE(app.panels.alerts.last().messageText.contains("changed by another application")) << app.panels.alerts.last().messageText.toStdString();
  EXPECT_EQ(app.panels.alerts.last().buttons, (QStringList{"Overwrite", "Save As…", "Cancel"}));
  EXPECT_EQ(programIn(path), "theirs");
  EXPECT_TRUE(document->isDocumentEdited());
  // The window coming back to the front after the alert does not ask again
  // about the same version.
  QMainWindow* window = app.session.windowForDocument(document.get());
  ASSERT_TRUE(window);
  activateAgain(window);
  EXPECT_EQ(app.panels.alerts.size(), 1);

  // Save As keeps both.
  const QString mine = app.dir.filePath("mine.klnotes");
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};
  app.panels.saveAnswers = {{mine, {}}};
  EXPECT_TRUE(app.session.saveDocument(document.get(), nullptr));
  app.session.finishSaves();
  EXPECT_EQ(programIn(path), "theirs");
  EXPECT_EQ(programIn(mine), "my edit");

  // Overwrite replaces theirs; after that, saving asks nothing.
  saveElsewhere(mine, "theirs again");
  SessionFixture::notes(document)->setProgramName("final");
  app.panels.alertAnswers = {{KLPanels::kFirstButton, false}};
  EXPECT_TRUE(app.session.saveDocument(document.get(), nullptr));
  app.session.finishSaves();
  EXPECT_EQ(programIn(mine), "final");
  const auto asked = app.panels.alerts.size();
  SessionFixture::notes(document)->setProgramName("later");
  EXPECT_TRUE(app.session.saveDocument(document.get(), nullptr));
  app.session.finishSaves();
  EXPECT_EQ(app.panels.alerts.size(), asked);
}

// The window notices a change when it becomes active and offers to revert,
// once per version on disk.
TEST(KLFileSafety, ActivatedWindowOffersToRevertToTheVersionOnDisk) {
  SessionFixture app;
  const QString path = app.savedDocument("shared.klnotes", "mine");
  auto document = app.session.openDocument(path);
  ASSERT_TRUE(document);
  QMainWindow* window = app.session.windowForDocument(document.get());
  ASSERT_TRUE(window);
  saveElsewhere(path, "theirs");

  auto activate = [&] { activateAgain(window); };
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};  // keep this version
  activate();
  ASSERT_EQ(app.panels.alerts.size(), 1);
  EXPECT_TRUE(app.panels.alerts.last().messageText.contains("changed by another application"));
  EXPECT_EQ(SessionFixture::notes(document)->programName(), "mine");
  activate();  // the same version is not offered again
  EXPECT_EQ(app.panels.alerts.size(), 1);

  saveElsewhere(path, "theirs, later");
  const struct timespec times[2] = {{0, UTIME_NOW}, {1700000100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  app.panels.alertAnswers = {{KLPanels::kFirstButton, false}};  // revert
  activate();
  ASSERT_EQ(app.panels.alerts.size(), 2);
  EXPECT_EQ(SessionFixture::notes(document)->programName(), "theirs, later");
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(document->fileChangedOnDisk());
}

// The copies of the running store, as a killed launch leaves them in
// `dead`: without the running lock.
void copyAsKilled(const QString& running, const QDir& dead) {
  ASSERT_TRUE(dead.mkpath("."));
  for (const QString& name : QDir(running).entryList(QDir::Files)) {
    if (name != "running.lock") {
      ASSERT_TRUE(QFile::copy(QDir(running).filePath(name), dead.filePath(name)));
    }
  }
}

QStringList autosaveCopies(const QString& root) {
  QStringList found;
  QDirIterator it(root, {"*.info"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found.append(it.next());
  return found;
}

// Unsaved documents are copied aside; saving or Don't Save removes the
// copy; a running application's copies are not offered to another.
// The autosave interval is a whole number of seconds within a day; anything
// else (a value that would overflow the timer, a text) is the default, logged.
TEST(KLFileSafety, AutosaveIntervalIsRangeChecked) {
  KLUserDefaults& defaults = KLUserDefaults::standardUserDefaults();
  const QString key = "KLAutosaveIntervalSeconds";
  const struct {
    QVariant stored;
    int seconds;
    bool logged;
  } cases[] = {{QVariant(), 30, false},   {45, 45, false},          {86400, 86400, false}, {"45", 45, false},
               {2147484, 30, true},       {qlonglong(1) << 40, 30, true}, {0, 30, true},
               {-5, 30, true},            {"ten", 30, true},        {2.5, 30, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    if (c.stored.isValid()) {
      defaults.setObject(c.stored, key);
    } else {
      defaults.removeObjectForKey(key);
    }
    KLLogCapture log;
    EXPECT_EQ(KLDocumentSession::autosaveIntervalSeconds(defaults), c.seconds);
    EXPECT_EQ(log.lines().size(), c.logged ? 1 : 0);
  }
  defaults.removeObjectForKey(key);
}

TEST(KLFileSafety, AutosaveKeepsOnlyUnsavedWork) {
  SessionFixture app;
  const QString root = app.dir.filePath("Autosave");
  app.session.enableAutosave(root, 3600 * 1000);
  auto untitled = app.session.newDocument(KLDocumentTypes::kEditorNotes);
  const QString path = app.savedDocument("saved.klnotes", "saved");
  auto saved = app.session.openDocument(path);
  app.session.autosaveNow();
  app.session.waitForAutosave();
  EXPECT_TRUE(autosaveCopies(root).isEmpty());  // nothing unsaved yet

  SessionFixture::notes(untitled)->setProgramName("never saved");
  SessionFixture::notes(saved)->setProgramName("edited");
  app.session.autosaveNow();
  app.session.waitForAutosave();
  EXPECT_EQ(autosaveCopies(root).size(), 2);
  EXPECT_TRUE(KLAutosaveStore(app.dir.filePath("Autosave")).recoverable().empty());  // still running here

  EXPECT_TRUE(app.session.saveDocument(saved.get(), nullptr));
  app.session.finishSaves();
  EXPECT_EQ(autosaveCopies(root).size(), 1);
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};  // Don't Save
  EXPECT_TRUE(app.session.closeDocument(untitled.get()));
  QApplication::processEvents();
  EXPECT_TRUE(autosaveCopies(root).isEmpty());
}

// Copies are written on the store's own thread from the values taken when
// the round started: the window goes on while the copy is written, an edit
// made meanwhile is in the next copy, a round that comes while one is being
// written runs as soon as that one is written (not an interval later), and
// a Save while a copy is being written leaves no copy behind.
TEST(KLFileSafety, AutosaveWritesTheStateItTookOffTheMainThread) {
  SessionFixture app;
  const QString root = app.dir.filePath("Autosave");
  app.session.enableAutosave(root, 3600 * 1000);
  const QString path = app.savedDocument("big.klnotes", "saved");
  auto document = app.session.openDocument(path);
  KLEditorNotesDocument* notes = SessionFixture::notes(document);
  KLEditorNoteList many;
  for (int i = 0; i < 2000; ++i) {
    auto note = std::make_shared<KLEditorNote>();
    note->setTitle(QStringLiteral("note %1").arg(i));
    many.append(note);
  }
  notes->editing().addNotes(many);
  notes->setProgramName("taken");
  QApplication::processEvents();  // the gestures end

  app.session.autosaveNow();
  ASSERT_NE(app.session.autosaveStore(), nullptr);
  // Counted once the copy is whole, from the event loop: still being
  // written as far as the window knows.
  EXPECT_TRUE(app.session.autosaveStore()->isWriting());
  notes->setProgramName("typed meanwhile");
  QApplication::processEvents();
  app.session.autosaveNow();  // a round while one is being written: not yet
  app.session.waitForAutosave();
  EXPECT_FALSE(app.session.autosaveStore()->isWriting());
  QStringList copies = autosaveCopies(root);
  ASSERT_EQ(copies.size(), 1);
  const QString contents = copies.first().chopped(int(QStringLiteral(".info").size()));
  KLEditorNotesDocument copy;
  ASSERT_TRUE(copy.readFromFile(contents, KLDocumentTypes::kEditorNotes, nullptr));
  EXPECT_EQ(copy.programName(), "taken");
  EXPECT_EQ(copy.editorNotes().size(), 2000);
  EXPECT_EQ(copy.editorNotes().last()->title(), "note 1999");

  // The round that waited runs once the event loop does.
  QApplication::processEvents();
  EXPECT_TRUE(app.session.autosaveStore()->isWriting());
  app.session.waitForAutosave();
  EXPECT_EQ(programIn(contents), "typed meanwhile");

  // Saved while a copy is being written: the copy ends, then goes.
  notes->setProgramName("saved at last");
  QApplication::processEvents();
  app.session.autosaveNow();
  EXPECT_TRUE(app.session.autosaveStore()->isWriting());
  EXPECT_TRUE(app.session.saveDocument(document.get(), nullptr));
  app.session.finishSaves();
  EXPECT_FALSE(app.session.autosaveStore()->isWriting());
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(autosaveCopies(root).isEmpty());
  EXPECT_FALSE(app.session.autosaveStore()->hasCopy(*document));
  EXPECT_EQ(programIn(path), "saved at last");
}

// When unsaved work cannot be copied aside, every document window says so,
// with the reason, once; the notice goes when copies work again, and comes
// back if they fail anew.
TEST(KLFileSafety, AutosaveFailuresAreShownInTheWindows) {
  SessionFixture app;
  const QString blocker = app.write("data", "a file where the data folder should be");
  KLLogCapture log;
  app.session.enableAutosave(blocker + "/Autosave", 3600 * 1000);
  EXPECT_TRUE(app.session.autosaveProblem().contains("is a file, not a folder")) << app.session.autosaveProblem().toStdString();
  auto document = app.session.newDocument(KLDocumentTypes::kEditorNotes);
  QMainWindow* window = app.session.windowForDocument(document.get());
  ASSERT_NE(window, nullptr);
  auto* notice = window->findChild<QLabel*>("KLAutosaveNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisibleTo(window));
  EXPECT_TRUE(notice->text().contains("not being copied aside")) << notice->text().toStdString();
  EXPECT_TRUE(notice->text().contains(QDir::toNativeSeparators(blocker)));
  SessionFixture::notes(document)->setProgramName("unsaved");
  for (int i = 0; i < 3; ++i) {
    app.session.autosaveNow();
    app.session.waitForAutosave();
    SessionFixture::notes(document)->setProgramName(QStringLiteral("unsaved %1").arg(i));
  }
  EXPECT_EQ(log.lines().size(), 1) << log.lines().join("\n").toStdString();  // said once, not at every interval

  // The folder can be made again: the next copy works and the notice goes.
  ASSERT_TRUE(QFile::remove(blocker));
  app.session.autosaveNow();
  app.session.waitForAutosave();
  EXPECT_TRUE(app.session.autosaveProblem().isEmpty()) << app.session.autosaveProblem().toStdString();
  EXPECT_FALSE(notice->isVisibleTo(window));
  EXPECT_EQ(autosaveCopies(blocker + "/Autosave").size(), 1);

  // And fails anew: said again.
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  QFile again(blocker);
  ASSERT_TRUE(again.open(QIODevice::WriteOnly));
  again.close();
  SessionFixture::notes(document)->setProgramName("edited again");
  QApplication::processEvents();  // the gesture ends: a new state to copy
  app.session.autosaveNow();
  app.session.waitForAutosave();
  EXPECT_FALSE(app.session.autosaveProblem().isEmpty());
  EXPECT_TRUE(notice->isVisibleTo(window));
  EXPECT_EQ(log.lines().size(), 2);
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};  // Don't Save
  app.session.closeDocument(document.get());
}

// A launch that ended with unsaved changes to a file someone else then saved:
// the recovery says so, and Save asks before it replaces their version. A
// file only touched since (the same contents) is not taken for changed.
TEST(KLFileSafety, RecoveryDoesNotOverwriteAColleaguesSave) {
  SessionFixture app;
  const QString root = app.dir.filePath("Autosave");
  app.session.enableAutosave(root, 3600 * 1000);
  const QString path = app.savedDocument("shared.klnotes", "mine");
  // Unsaved changes copied aside, and the copy left as a killed launch
  // leaves it: in a folder nobody holds.
  const auto leaveCopy = [&](const QString& edit) {
    auto document = app.session.openDocument(path);
    SessionFixture::notes(document)->setProgramName(edit);
    app.session.autosaveNow();
    app.session.waitForAutosave();
    const QString running = app.session.autosaveStore()->folder();
    const QDir dead(root + "/killed-" + edit);
    EXPECT_TRUE(dead.mkpath("."));
    for (const QString& name : QDir(running).entryList(QDir::Files)) {
      if (name != "running.lock") {
        EXPECT_TRUE(QFile::copy(QDir(running).filePath(name), dead.filePath(name)));
      }
    }
    app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};  // Don't Save
    EXPECT_TRUE(app.session.closeDocument(document.get()));
    QApplication::processEvents();
  };

  leaveCopy("my edit");
  saveElsewhere(path, "theirs");
  app.panels.alerts.clear();
  app.panels.alertAnswers = {{KLPanels::kFirstButton, false}};  // Open
  ASSERT_EQ(app.session.offerRecovery(nullptr), 1);
  ASSERT_EQ(app.panels.alerts.size(), 1);
  EXPECT_TRUE(app.panels.alerts[0].informativeText.contains("its file has been changed since"))
      << app.panels.alerts[0].informativeText.toStdString();
  auto recovered = app.documents.documents().back();
  EXPECT_EQ(SessionFixture::notes(recovered)->programName(), "my edit");
  EXPECT_TRUE(recovered->fileChangedOnDisk());
  app.panels.alertAnswers = {{KLPanels::kThirdButton, false}};  // Cancel
  EXPECT_FALSE(app.session.saveDocument(recovered.get(), nullptr));
  EXPECT_TRUE(app.panels.alerts.last().messageText.contains("changed by another application"));
  EXPECT_EQ(programIn(path), "theirs");
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};  // Don't Save
  EXPECT_TRUE(app.session.closeDocument(recovered.get()));
  QApplication::processEvents();

  // Touched since, the same bytes: recovered and saved without a question.
  leaveCopy("second edit");
  const QByteArray same = [&] {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }();
  ASSERT_TRUE(QFile::remove(path));
  QFile rewritten(path);
  ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
  rewritten.write(same);
  rewritten.close();
  app.panels.alerts.clear();
  app.panels.alertAnswers = {{KLPanels::kFirstButton, false}};
  ASSERT_EQ(app.session.offerRecovery(nullptr), 1);
  EXPECT_FALSE(app.panels.alerts[0].informativeText.contains("changed since")) << app.panels.alerts[0].informativeText.toStdString();
  recovered = app.documents.documents().back();
  EXPECT_FALSE(recovered->fileChangedOnDisk());
  EXPECT_TRUE(app.session.saveDocument(recovered.get(), nullptr));
  app.session.finishSaves();
  EXPECT_EQ(app.panels.alerts.size(), 1u);
  EXPECT_EQ(programIn(path), "second edit");
}

// With a full disk the recovered work is opened but its old copy stays
// until this run has a copy of its own; a dead run's folder whose lock
// cannot be written again is still offered; and a recovered document is
// not asked again, by default to lose it, about the change the recovery
// question announced.
TEST(KLFileSafety, RecoveryKeepsTheOnlyCopyUntilAnotherIsWritten) {
  SessionFixture app;
  const QString root = app.dir.filePath("Autosave");
  app.session.enableAutosave(root, 3600 * 1000);
  const QString path = app.savedDocument("reel.klnotes", "mine");
  auto document = app.session.openDocument(path);
  SessionFixture::notes(document)->setProgramName("my edit");
  app.session.autosaveNow();
  app.session.waitForAutosave();
  const QString running = app.session.autosaveStore()->folder();
  // Left as a killed launch leaves it: its lock names a process that has
  // ended and is not yet reaped (it still answers a signal).
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) ::_exit(0);
  QThread::msleep(100);
  const QDir dead(root + "/killed");
  copyAsKilled(running, dead);
  {
    QFile lock(dead.filePath("running.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(killed) + "\nkinoloom\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  }
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}};  // Don't Save
  ASSERT_TRUE(app.session.closeDocument(document.get()));
  document.reset();
  QApplication::processEvents();
  saveElsewhere(path, "theirs");

  // Nothing can be written: the lock of the dead run cannot be taken again,
  // and this run's copies cannot be made (its folder is a file now).
  ASSERT_TRUE(QDir(running).removeRecursively());
  {
    QFile blocker(running);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const struct rlimit full {0, limit.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  app.panels.alerts.clear();
  app.panels.alertAnswers = {{KLPanels::kFirstButton, false}};  // Open
  const int opened = app.session.offerRecovery(nullptr);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  ::waitpid(killed, nullptr, 0);
  ASSERT_EQ(opened, 1);
  ASSERT_EQ(app.documents.documents().size(), 1u);
  auto recovered = app.documents.documents().back();
  EXPECT_EQ(SessionFixture::notes(recovered)->programName(), "my edit");
  EXPECT_EQ(autosaveCopies(root), QStringList{dead.filePath("1.info")}) << "the only copy went";

  // Coming back to the window does not offer to revert to their version:
  // the recovery question said it changed.
  QMainWindow* window = app.session.windowForDocument(recovered.get());
  ASSERT_TRUE(window);
  window->show();
  app.panels.alerts.clear();
  activateAgain(window);
  EXPECT_TRUE(app.panels.alerts.isEmpty()) << app.panels.alerts.first().messageText.toStdString();
  // Save asks, and Return keeps both versions.
  app.panels.alertAnswers = {{KLPanels::kThirdButton, false}};  // Cancel
  EXPECT_FALSE(app.session.saveDocument(recovered.get(), window));
  ASSERT_EQ(app.panels.alerts.size(), 1);
  EXPECT_EQ(app.panels.alerts[0].buttons.value(app.panels.alerts[0].defaultButton), "Save As…");

  // Once the disk has room, this run's copy is written and the old one goes.
  ASSERT_TRUE(QFile::remove(running));
  app.session.autosaveNow();
  app.session.waitForAutosave();
  QApplication::processEvents();
  const QStringList copies = autosaveCopies(root);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(copies.front().startsWith(running)) << copies.front().toStdString();
}

// Untitled documents recovered after a crash keep the names the alert lists
// ("Untitled 2", "Untitled 3"), not new numbers of this run.
TEST(KLFileSafety, RecoveredUntitledDocumentsKeepTheirNames) {
  SessionFixture app;
  const QString root = app.dir.filePath("Autosave");
  app.session.enableAutosave(root, 3600 * 1000);
  std::vector<std::shared_ptr<KLPlatformDocument>> made;
  for (int i = 0; i < 3; ++i) made.push_back(app.session.newDocument(KLDocumentTypes::kEditorNotes));
  QStringList names;
  for (std::size_t i = 1; i < made.size(); ++i) {
    SessionFixture::notes(made[i])->setProgramName(QStringLiteral("Reel %1").arg(i));
    names.append(made[i]->displayName());
  }
  app.session.autosaveNow();
  app.session.waitForAutosave();
  // Left as a killed launch leaves them: in a folder nobody holds.
  const QString running = app.session.autosaveStore()->folder();
  const QDir dead(root + "/killed");
  copyAsKilled(running, dead);
  app.panels.alertAnswers = {{KLPanels::kSecondButton, false}, {KLPanels::kSecondButton, false}};  // Don't Save
  for (const auto& document : made) EXPECT_TRUE(app.session.closeDocument(document.get()));
  made.clear();
  QApplication::processEvents();

  app.panels.alerts.clear();
  app.panels.alertAnswers = {{KLPanels::kFirstButton, false}};  // Open
  ASSERT_EQ(app.session.offerRecovery(nullptr), 2);
  for (const QString& name : names) EXPECT_TRUE(app.panels.alerts[0].informativeText.contains(name));
  QStringList recovered;
  for (const auto& document : app.documents.documents()) {
    recovered.append(document->displayName());
    QMainWindow* window = app.session.windowForDocument(document.get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(document->displayName())) << window->windowTitle().toStdString();
  }
  recovered.sort();
  EXPECT_EQ(recovered, names);
}

// What a killed application left half written is swept at the next launch:
// a copy without its description, a description without its copy, the
// writer's temporary files; a whole pair is offered.
TEST(KLFileSafety, HalfWrittenAutosavesAreSwept) {
  QTemporaryDir root;
  const QDir dead(root.filePath("0b6e-dead"));
  ASSERT_TRUE(dead.mkpath("."));
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dead.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  KLEditorNotesDocument document;
  document.setProgramName("kept");
  ASSERT_TRUE(document.writeToFile(dead.filePath("1"), KLDocumentTypes::kEditorNotes, nullptr));
  KLPropertyListDictionary info;
  info.insert("DisplayName", "Reel 1");
  info.insert("DocumentType", KLDocumentTypes::kEditorNotes);
  info.insert("Written", QDateTime::currentDateTimeUtc());
  ASSERT_TRUE(KLPropertyList::writeFile(info, dead.filePath("1.info"), nullptr));
  write("2", QByteArray(1 << 20, 'x'));       // a copy whose description was never written
  write("3.info", "<plist><dict/></plist>");  // a description whose copy was never written
  write(".2.0a1b2c3d.tmp", "half a copy");    // the writer's temporary file

  KLAutosaveStore store(root.filePath("."));
  const std::vector<KLAutosaveStore::Entry> entries = store.recoverable();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].displayName, "Reel 1");
  EXPECT_EQ(dead.entryList(QDir::Files | QDir::Hidden), QStringList({"1", "1.info"}));
  EXPECT_TRUE(store.isHeld());
  EXPECT_TRUE(store.lockProblem().isEmpty());
}

// The application killed with unsaved work: the next launch offers it back,
// as it was.
TEST(KLFileSafety, KilledApplicationsWorkIsOfferedBackIntact) {
  QTemporaryDir home;
  const QString xml = home.filePath("reel.xml");
  {
    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray items;
    for (int i = 0; i < 50; ++i)
      items += "<generatoritem><name>Text</name><start>" + QByteArray::number(i * 25) + "</start><end>" +
               QByteArray::number(i * 25 + 20) + "</end><effect><parameter><parameterid>str</parameterid><value>Note " +
               QByteArray::number(i) + " \xc3\xa9</value></parameter></effect></generatoritem>";
    file.write("<xmeml><sequence><name>Killed Reel</name><timecode><rate><ntsc>TRUE</ntsc><timebase>30</timebase></rate>"
               "<frame>107892</frame><displayformat>DF</displayformat></timecode><media><video><track>" +
               items + "</track></video></media></sequence></xmeml>");
  }
  QDir(home.path()).mkpath("config/Kinoloom");
  {
    QFile settings(home.filePath("config/Kinoloom/Kinoloom.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nKLAutosaveIntervalSeconds=1\n");
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
  environment.insert("XDG_DATA_HOME", home.filePath("data"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess application;
  application.setProcessEnvironment(environment);
  application.start(QStringLiteral(KINOLOOM_APP_PATH), {xml});
  ASSERT_TRUE(application.waitForStarted());
  const QString root = home.filePath("data/Kinoloom/Kinoloom/Autosave");
  QElapsedTimer timer;
  timer.start();
  // A copy is whole once its contents are there beside its description
  // (written first): killed between the two, there is nothing to offer.
  const auto wholeCopies = [&root] {
    QStringList whole;
    for (const QString& info : autosaveCopies(root))
      if (QFileInfo::exists(info.chopped(int(QStringLiteral(".info").size())))) whole.append(info);
    return whole;
  };
  while (wholeCopies().isEmpty() && timer.elapsed() < 30000) QThread::msleep(50);
  ASSERT_EQ(autosaveCopies(root).size(), 1) << "no autosave within 30 s: " << application.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(application.processId()), SIGKILL);
  ASSERT_TRUE(application.waitForFinished(10000));

  // The next launch.
  SessionFixture app;
  app.session.enableAutosave(root, 3600 * 1000);
  EXPECT_EQ(app.session.offerRecovery(nullptr), 1);
  ASSERT_EQ(app.panels.alerts.size(), 1);
  EXPECT_TRUE(app.panels.alerts.last().messageText.contains("ended without saving the changes to a document"));
  EXPECT_TRUE(app.panels.alerts.last().informativeText.contains("never saved"));
  ASSERT_EQ(app.documents.documents().size(), 1u);
  auto* recovered = SessionFixture::notes(app.documents.documents().front());
  EXPECT_EQ(recovered->programName(), "Killed Reel");
  EXPECT_EQ(recovered->programStartTC().stringValue(), "01:00:00;00");
  ASSERT_EQ(recovered->editorNotes().size(), 50);
  EXPECT_EQ(recovered->editorNotes()[49]->title(), QStringLiteral("Note 49 \u00e9"));
  EXPECT_EQ(recovered->editorNotes()[49]->pgmInTC()->stringValue(), "01:00:40;25");
  EXPECT_TRUE(recovered->isDocumentEdited());
  EXPECT_TRUE(recovered->fileURL().isEmpty());
  // Opened, it is kept by this run's store; the dead run's copy is gone.
  const QStringList copies = autosaveCopies(root);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(copies.front().startsWith(app.session.autosaveStore()->folder()));
  EXPECT_EQ(app.session.offerRecovery(nullptr), 0);
}

}  // namespace
