// What the command line does with input and output that go wrong: a full
// disk, files that are not documents or not regular files, outputs that
// would destroy an input, numbers out of range.

#include "KLCliRun.h"
#include "KLTestPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray sequence(const QByteArray& timecode, const QByteArray& items) {
  return "<xmeml><sequence><name>Reel</name><timecode>" + timecode + "</timecode><media><video><track>" + items +
         "</track></video></media></sequence></xmeml>";
}

const QByteArray kItem =
    "<generatoritem><name>Text</name><start>0</start><end>25</end><effect><parameter><parameterid>str</parameterid>"
    "<value>Hello</value></parameter></effect></generatoritem>";
const QByteArray kRate25 = "<rate><ntsc>FALSE</ntsc><timebase>25</timebase></rate><frame>90000</frame>";

// Runs the command line with standard output sent to a file (such as
// /dev/full) instead of a pipe.
CliRun cliTo(const QStringList& args, const QString& outputFile) {
  QProcess process;
  process.setStandardOutputFile(outputFile);
  process.start(QStringLiteral(KINOLOOM_CLI_PATH), args);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), {}, QString::fromUtf8(process.readAllStandardError())};
}

TEST(KLCliHostileInput, OutputThatCannotBeWrittenFails) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "skipped: /dev/full is not available";
  QTemporaryDir folder;
  writeFile(folder.filePath("reel.xml"), sequence(kRate25, kItem));
  ASSERT_EQ(cli({"import", folder.filePath("reel.xml")}).status, 0);
  const QString document = folder.filePath("reel.klnotes");
  for (const QStringList& args : {QStringList{"export", document}, QStringList{"info", document},
                                  QStringList{"tc", "print", "--format", "25.00", "1", "2"},
                                  QStringList{"tc", "formats"}}) {
    const CliRun run = cliTo(args, "/dev/full");
    EXPECT_EQ(run.status, 1) << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("the output could not be written: the disk is full")) << run.err.toStdString();
  }
}

// Past a file-size limit the command says so and keeps the file it had; a
// folder that takes no new files is not said to be missing.
TEST(KLCliHostileInput, FileSizeLimitsAndFoldersWithoutNewFilesAreSaid) {
  QTemporaryDir folder;
  QByteArray items;
  for (int i = 0; i < 200; ++i) items += kItem;
  writeFile(folder.filePath("reel.xml"), sequence(kRate25, items));
  const QString out = folder.filePath("reel.klnotes");
  writeFile(out, "kept");
  QProcess shell;
  shell.start("bash", {"-c", "ulimit -f 4; exec \"$0\" import \"$1\" -o \"$2\" --force", QStringLiteral(KINOLOOM_CLI_PATH),
                       folder.filePath("reel.xml"), out});
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(shell.exitCode(), 1);
  EXPECT_TRUE(shell.readAllStandardError().contains("larger than the size limit allows"));
  EXPECT_EQ(readFile(out), "kept");

  if (QFileInfo("/proc/version").isFile()) {
    const CliRun run = cli({"import", folder.filePath("reel.xml"), "-o", "/proc/version", "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("the folder /proc does not take new files")) << run.err.toStdString();
  }
}

TEST(KLCliHostileInput, OutputsNeverDestroyInputsOrOtherFiles) {
  QTemporaryDir folder;
  const QString xml = folder.filePath("reel.xml");
  writeFile(xml, sequence(kRate25, kItem));
  ASSERT_EQ(cli({"import", xml}).status, 0);
  const QString document = folder.filePath("reel.klnotes");
  const QByteArray saved = readFile(document);

  // Export onto its own document, by another spelling of the path too.
  for (const QString& out : {document, folder.path() + "/./reel.klnotes"}) {
    const CliRun run = cli({"export", document, "-o", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("is the document itself")) << run.err.toStdString();
  }
  EXPECT_EQ(readFile(document), saved);
  const CliRun ontoXml = cli({"import", xml, "-o", xml, "--force"});
  EXPECT_EQ(ontoXml.status, 2);
  EXPECT_EQ(readFile(xml), sequence(kRate25, kItem));

  // Two imports racing to one new output: exactly one succeeds, and the
  // other says the file exists instead of replacing it.
  for (int round = 0; round < 5; ++round) {
    const QString out = folder.filePath(QStringLiteral("race%1.klnotes").arg(round));
    QProcess first, second;
    first.start(QStringLiteral(KINOLOOM_CLI_PATH), {"import", xml, "-o", out});
    second.start(QStringLiteral(KINOLOOM_CLI_PATH), {"import", xml, "-o", out});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    const int successes = (first.exitCode() == 0) + (second.exitCode() == 0);
    EXPECT_EQ(successes, 1) << "round " << round;
    const QString loser = QString::fromUtf8(first.exitCode() == 0 ? second.readAllStandardError() : first.readAllStandardError());
    EXPECT_TRUE(loser.contains("exists; give --force")) << loser.toStdString();
  }
}

TEST(KLCliHostileInput, ImportRefusesWhatIsNotASequenceItCanHold) {
  QTemporaryDir folder;
  struct Case {
    const char* what;
    QByteArray xml;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"HTML page", "<html><body><p>hello</p></body></html>", "not a Final Cut Pro XML file (its root element is <html>"},
      {"property list", "<plist><dict/></plist>", "its root element is <plist>"},
      {"no text generators", sequence(kRate25, ""), "holds no text generators"},
      {"timebase 1000", sequence("<rate><timebase>1000</timebase></rate><frame>0</frame>", kItem), "timebase 1000 is not a frame rate"},
      {"start frame 2^31", sequence("<rate><timebase>25</timebase></rate><frame>2147483648</frame>", kItem),
       "holds 2147483648 frames, out of range"},
      {"item frame 2^31",
       sequence(kRate25, "<generatoritem><name>Text</name><start>2147483648</start><end>1</end></generatoritem>"),
       "holds 2147483648 frames, out of range"},
  };
  for (const Case& c : cases) {
    const QString xml = folder.filePath("input.xml");
    const QString out = folder.filePath("out.klnotes");
    writeFile(xml, c.xml);
    const CliRun run = cli({"import", xml, "-o", out});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(run.err.contains(c.expected)) << c.what << ": " << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out)) << c.what;
  }
}

// Devices never end: they are refused at once instead of read.
TEST(KLCliHostileInput, OnlyRegularFilesAreRead) {
  if (!QFile::exists("/dev/zero")) GTEST_SKIP() << "skipped: /dev/zero is not available";
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero.klnotes")));
  ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero.xml")));
  const CliRun info = cli({"info", folder.filePath("zero.klnotes")});
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(info.err.contains("it is not a regular file")) << info.err.toStdString();
  const CliRun import = cli({"import", folder.filePath("zero.xml"), "-o", folder.filePath("out.klnotes")});
  EXPECT_EQ(import.status, 1);
  EXPECT_TRUE(import.err.contains("it is not a regular file")) << import.err.toStdString();

  // A FIFO nobody writes to: refused at once, not waited on, whatever kind
  // of import it is said to be.
  for (const char* name : {"pipe.klnotes", "pipe.xml", "pipe.srt", "pipe.edl", "pipe.otio", "pipe.fcpxml", "pipe.csv"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(name)).constData(), 0600), 0);
    const QString path = folder.filePath(name);
    const QString out = folder.filePath("pipe-out.klnotes");
    const QString suffix = QFileInfo(path).suffix();
    const CliRun fifo = suffix == "xml"       ? cli({"import", path, "-o", out})
                        : suffix == "klnotes" ? cli({"info", path})
                                              : cli({"import", path, "--as", suffix, "-o", out});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_TRUE(fifo.err.contains("it is not a regular file")) << fifo.err.toStdString();
  }
}

// A note timecode that cannot be read is named, not silently dropped.
TEST(KLCliHostileInput, UnreadableNoteTimecodesAreReported) {
  QTemporaryDir folder;
  const QString document = folder.filePath("notes.klnotes");
  writeFile(document,
            "<plist><dict><key>TimecodeRate</key><integer>25</integer><key>EditorNotes</key><array>"
            "<dict><key>tcIn</key><string>01:00:00:00</string><key>tcOut</key><string></string></dict>"
            "<dict><key>tcIn</key><string>garbage</string><key>sourceTcOut</key><string>1:2</string></dict>"
            "</array></dict></plist>");
  const CliRun run = cli({"info", document});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.contains("notes: 2"));
  EXPECT_EQ(run.err.count("warning"), 2) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("note 2: the program in \"garbage\" is not a 25.00 timecode; it is left empty")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("note 2: the source out \"1:2\" is not a 25.00 timecode")) << run.err.toStdString();
}

TEST(KLCliHostileInput, FrameCountsTakeOneSign) {
  const CliRun run = cli({"tc", "print", "--format", "25.00"}, "+-1\n-+1\n++1\n+1\n-1\n");
  EXPECT_EQ(run.status, 1);
  const QStringList lines = run.out.split('\n');
  ASSERT_EQ(lines.size(), 6) << run.out.toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[i].startsWith("error: not a frame count")) << lines[i].toStdString();
  EXPECT_EQ(lines[3], "00:00:00:01");
  EXPECT_EQ(lines[4], "00:00:00:-1");
}

}  // namespace
