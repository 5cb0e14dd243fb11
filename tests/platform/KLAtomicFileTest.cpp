#include "platform/KLAtomicFile.h"
#include "platform/KLPropertyList.h"

#include "KLTestPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error,
                     KLAtomicFile::Mode mode = KLAtomicFile::Mode::Replace) {
  KLAtomicFile file(path, mode);
  const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
  if (!ok) *error = file.errorString();
  return ok;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(KLAtomicFile, ReplacesKeepingPermissionsFollowsLinksAndLeavesNothingBehind) {
  QTemporaryDir folder;
  const QString path = folder.filePath("notes.klnotes");
  QString error;
  ASSERT_TRUE(writeAtomically(path, "old", &error)) << error.toStdString();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(writeAtomically(path, "new", &error)) << error.toStdString();
  EXPECT_EQ(contents(path), "new");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A link stays a link; the file it points to gets the text.
  const QString link = folder.filePath("link.klnotes");
  ASSERT_TRUE(QFile::link(path, link));
  ASSERT_TRUE(writeAtomically(link, "through the link", &error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(contents(path), "through the link");

  // Cancelled and failed writes leave the old file and no stray file.
  {
    KLAtomicFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half");
  }
  {
    KLAtomicFile file(path);
    file.setMaximumSize(4, "too large to open again");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write("12345"), -1);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorString(), "too large to open again");
  }
  EXPECT_EQ(contents(path), "through the link");
  EXPECT_EQ(entries(folder.path()), (QStringList{"link.klnotes", "notes.klnotes"}));

  // What cannot be written says why.
  EXPECT_FALSE(writeAtomically(folder.filePath("missing/x.klnotes"), "x", &error));
  EXPECT_EQ(error, "the folder does not exist");
  EXPECT_FALSE(writeAtomically(folder.path(), "x", &error));
  EXPECT_EQ(error, "it is not a regular file");
}

// Creating a new file checks and writes in one step: of two writers of the
// same new name, one wins and the other is told the file exists.
TEST(KLAtomicFile, CreateNewNeverReplaces) {
  QTemporaryDir folder;
  const QString path = folder.filePath("import.klnotes");
  KLAtomicFile first(path, KLAtomicFile::Mode::CreateNew), second(path, KLAtomicFile::Mode::CreateNew);
  ASSERT_TRUE(first.open(QIODevice::WriteOnly));
  ASSERT_TRUE(second.open(QIODevice::WriteOnly));  // neither exists yet
  first.write("first");
  second.write("second");
  EXPECT_TRUE(first.commit());
  EXPECT_FALSE(second.commit());
  EXPECT_EQ(second.errorString(), "the file exists");
  EXPECT_EQ(contents(path), "first");
  EXPECT_EQ(entries(folder.path()), QStringList{"import.klnotes"});
}

// A writer killed at any moment leaves the old file or the whole new one,
// never a part, and no stray temporary file holding a part.
TEST(KLAtomicFile, KilledWriterLeavesOldOrWholeNewFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath("season.klnotes");
  KLPropertyListDictionary old;
  old.insert("ProgramName", "old");
  QString error;
  ASSERT_TRUE(KLPropertyList::writeFile(old, path, &error));
  const QByteArray oldBytes = contents(path);

  const QString helper = QStringLiteral(KINOLOOM_WRITE_HELPER);
  const QStringList arguments{path, QStringLiteral("60000")};
  // One whole run gives the new file and how long writing takes.
  QProcess whole;
  whole.start(helper, arguments);
  ASSERT_TRUE(whole.waitForReadyRead(60000));
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(whole.waitForFinished(120000));
  const qint64 writeMs = std::max<qint64>(timer.elapsed(), 1);
  ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
  const QByteArray newBytes = contents(path);
  ASSERT_GT(newBytes.size(), 1 << 20);

  const int kills = qEnvironmentVariableIntValue("KINOLOOM_KILLS") > 0 ? qEnvironmentVariableIntValue("KINOLOOM_KILLS") : 40;
  int sawOld = 0, sawNew = 0;
  QRandomGenerator random(20261215);
  for (int i = 0; i < kills; ++i) {
    ASSERT_TRUE(KLPropertyList::writeFile(old, path, &error));
    QProcess child;
    child.start(helper, arguments);
    ASSERT_TRUE(child.waitForReadyRead(60000));
    // Anywhere from the first byte to a little after the rename.
    const int waitMs = static_cast<int>(random.bounded(static_cast<quint32>(writeMs * 5 / 4 + 1)));
    QThread::msleep(static_cast<unsigned long>(waitMs));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(60000);
    const QByteArray now = contents(path);
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "kill " << i << " after " << waitMs << " ms left " << now.size() << " bytes";
    (now == oldBytes ? sawOld : sawNew)++;
    // A stray file may only be the whole new file, left when the kill fell
    // between naming it and the rename (microseconds); never a part.
    for (const QString& name : entries(folder.path())) {
      if (name == "season.klnotes") continue;
      EXPECT_EQ(contents(folder.filePath(name)), newBytes) << name.toStdString();
      QFile::remove(folder.filePath(name));
    }
  }
  std::printf("[          ] %d kills during a %lld ms write: %d left the old file, %d the new one\n", kills,
              static_cast<long long>(writeMs), sawOld, sawNew);
  EXPECT_GT(sawOld, 0);
}

}  // namespace
