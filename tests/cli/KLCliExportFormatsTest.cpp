#include "KLTestResources.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLSceneTimingsDocument.h"

#include "KLCliRun.h"
#include "KLTestPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct Cue {
  qint64 start = 0;  // milliseconds
  qint64 end = 0;
  QString text;
  friend bool operator==(const Cue&, const Cue&) = default;
};

void PrintTo(const Cue& cue, std::ostream* os) {
  *os << cue.start << "-" << cue.end << " \"" << cue.text.toStdString() << '"';
}

// The cues a subtitle file holds, as ffprobe reads them: times from its
// packets, text from their data (a hex dump).
QList<Cue> probe(const QString& path) {
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-show_packets", "-show_data", "-of", "json", path});
  EXPECT_TRUE(ffprobe.waitForFinished(30000));
  EXPECT_EQ(ffprobe.exitCode(), 0) << ffprobe.readAllStandardError().toStdString();
  QList<Cue> cues;
  const QJsonArray packets = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())["packets"].toArray();
  for (const QJsonValue& value : packets) {
    const QJsonObject packet = value.toObject();
    QByteArray bytes;
    static const QRegularExpression dumpLine("^[0-9a-f]{8}: ((?:[0-9a-f]{2,4} ?)+)");
    for (const QString& line : packet["data"].toString().split('\n')) {
      const QRegularExpressionMatch match = dumpLine.match(line);
      if (match.hasMatch()) bytes += QByteArray::fromHex(match.captured(1).remove(' ').toLatin1());
    }
    const qint64 start = packet["pts"].toInteger();
    cues.append({start, start + packet["duration"].toInteger(), QString::fromUtf8(bytes)});
  }
  return cues;
}

class KLCliExportFormatsTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return folder.filePath(name); }

  // A document in `format`, starting at 01:00:00 of labels, with notes at the
  // given frame offsets from the start.
  QString writeDocument(const char* format, const QList<std::pair<int, int>>& spans, const QString& name = "n.klnotes") {
    KLEditorNotesDocument document;
    const KLTimecode sample = *KLTimecode::formatNamed(format);
    const KLTimecode start = *KLTimecode::timecodeWithString(u"01:00:00:00", sample.format());
    document.setProgramName("Ep 3");
    document.setProgramStartTC(start);
    KLEditorNoteList notes;
    for (qsizetype i = 0; i < spans.size(); ++i) {
      auto note = std::make_shared<KLEditorNote>();
      note->setPgmInTC(start.timecodeByAddingFrames(spans[i].first));
      if (spans[i].second >= 0) note->setPgmOutTC(start.timecodeByAddingFrames(spans[i].second));
      note->setElementType("VFX");
      if (i == 0) note->setElementName(QString::fromUtf8("Sh\u00f6t 1"));
      note->setTitle(QString::fromUtf8("Note %1\nsecond line \u2014 \u00e9").arg(i + 1));
      notes.append(note);
    }
    document.setEditorNotes(notes);
    EXPECT_TRUE(document.writeToFile(path(name), {}, nullptr));
    return path(name);
  }

  QTemporaryDir folder;
};

// Every family of formats, both subtitle kinds, read back by ffprobe: the
// cues' times are the notes' wall-clock times from the program start.
TEST_F(KLCliExportFormatsTest, SubtitlesReadBackByFfprobe) {
  KL_REQUIRE(!QStandardPaths::findExecutable("ffprobe").isEmpty(), std::string("ffprobe (Debian package ffmpeg)"));
  const struct {
    const char* format;
    double framesPerSecond;
  } formats[] = {{"23.98 NDF", 24000.0 / 1001.0}, {"25.00", 25.0}, {"29.97 DF", 30000.0 / 1001.0}, {"59.94 DF", 60000.0 / 1001.0}};
  const QList<std::pair<int, int>> spans = {{0, 40}, {17982, 18030}, {107892, 107893}, {5, 1000}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    const QString document = writeDocument(f.format, spans);
    QList<Cue> expected;
    for (const auto& [in, out] : spans)
      expected.append({std::llround(in * 1000.0 / f.framesPerSecond), std::llround(out * 1000.0 / f.framesPerSecond), {}});
    std::sort(expected.begin(), expected.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
    const QStringList texts = {QString::fromUtf8("Sh\u00f6t 1: Note 1\nsecond line \u2014 \u00e9"),
                               QString::fromUtf8("Note 4\nsecond line \u2014 \u00e9"),
                               QString::fromUtf8("Note 2\nsecond line \u2014 \u00e9"),
                               QString::fromUtf8("Note 3\nsecond line \u2014 \u00e9")};
    for (qsizetype i = 0; i < expected.size(); ++i) expected[i].text = texts[i];
    for (const char* kind : {"srt", "vtt"}) {
      SCOPED_TRACE(kind);
      const QString out = path(QStringLiteral("n.%1").arg(kind));
      const CliRun run = cli({"export", document, "--as", kind, "-o", out});
      ASSERT_EQ(run.status, 0) << run.err.toStdString();
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(probe(out), expected);
    }
  }
}

TEST_F(KLCliExportFormatsTest, EveryFormatFromTheCommandLine) {
  const QString document = writeDocument("29.97 DF", {{30, 60}, {90, -1}});
  const CliRun edl = cli({"export", document, "--as", "EDL"});
  EXPECT_EQ(edl.status, 0);
  EXPECT_TRUE(edl.out.startsWith("TITLE: Ep 3\r\nFCM: DROP FRAME\r\n\r\n001  AX       V     C        01:00:01;00"))
      << edl.out.toStdString();
  EXPECT_TRUE(edl.out.contains("* FROM CLIP NAME: Shot 1\r\n"));
  EXPECT_TRUE(edl.err.contains("warning: EDL files hold ASCII text only"));
  EXPECT_TRUE(edl.err.contains("warning: 1 note without a length"));

  const CliRun xml = cli({"export", document, "--as", "xml"});
  EXPECT_EQ(xml.status, 0);
  EXPECT_TRUE(xml.out.contains("<in>30</in>\n\t\t\t<out>60</out>")) << xml.out.toStdString();
  EXPECT_TRUE(xml.err.contains("1 note had some")) << xml.err.toStdString();

  // What a format cannot express: the reason, and an existing file kept.
  QFile kept(path("kept.srt"));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.write("old");
  kept.close();
  const QString backwards = writeDocument("29.97 DF", {{30, 60}, {90, 80}}, "backwards.klnotes");
  const CliRun srt = cli({"export", backwards, "--as", "srt", "-o", path("kept.srt")});
  EXPECT_EQ(srt.status, 1);
  EXPECT_TRUE(srt.err.contains("export: The note 2 (Note 2 second line") && srt.err.contains("ends before it starts"))
      << srt.err.toStdString();
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");
  kept.close();
  // A note without an out point lasts until the next note, at most the
  // default length, with a warning.
  const CliRun open = cli({"export", document, "--as", "srt"});
  EXPECT_EQ(open.status, 0);
  EXPECT_TRUE(open.out.contains("2\r\n00:00:03,003 --> 00:00:05,005\r\n")) << open.out.toStdString();
  EXPECT_TRUE(open.err.contains("warning: 1 note without a length")) << open.err.toStdString();

  EXPECT_EQ(cli({"export", document, "--as", "mp4"}).status, 2);
  EXPECT_EQ(cli({"export", document, "--as", "edl", "--plain"}).status, 2);
  EXPECT_EQ(cli({"export", document, "--as", "text"}).status, 0);
  KLSceneTimingsDocument scenes;
  ASSERT_TRUE(scenes.writeToFile(path("s.klscenes"), {}, nullptr));
  const CliRun notForScenes = cli({"export", path("s.klscenes"), "--as", "vtt"});
  EXPECT_EQ(notForScenes.status, 2);
  EXPECT_TRUE(notForScenes.err.contains("is for editor notes"));
}

// Each format out with export --as and back in with import, its kind found
// from the content: the program and notes again as far as the format holds
// them; the marker-comment option is for EDLs only.
TEST_F(KLCliExportFormatsTest, EveryFormatOutAndBackInThroughTheCommandLine) {
  const QString document = writeDocument("29.97 DF", {{30, 60}, {1798, 1802}});
  const struct {
    QStringList as;
    const char* file;
    QStringList importArgs;
    const char* programName;
    const char* firstNote;  // its in point and out point, name and description, as text exports them
  } formats[] = {
      {{"otio"}, "n.otio", {}, "Ep 3", "01:00:01;00\t01:00:02;00\t00:00:01;00\tVFX\tSh\u00f6t 1\t\"Note 1\nsecond line \u2014 \u00e9\""},
      {{"fcpxml"}, "n.fcpxml", {}, "Ep 3", "01:00:01;00\t01:00:02;00\t00:00:01;00\t\tSh\u00f6t 1\t\"Note 1\nsecond line \u2014 \u00e9\""},
      {{"markers"}, "n.txt", {"--format", "29.97 DF"}, "n", "01:00:01;00\t01:00:02;00\t00:00:01;00\t\tSh\u00f6t 1\tNote 1 second line \u2014 \u00e9"},
      {{"edl", "--marker-comments"}, "n.edl", {"--format", "29.97 NDF"}, "Ep 3", "01:00:01;00\t01:00:02;00\t00:00:01;00\t\tShot 1\tNote 1 second line - e"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.file);
    const CliRun out = cli(QStringList{"export", document, "--as"} + f.as + QStringList{"-o", path(f.file)});
    ASSERT_EQ(out.status, 0) << out.err.toStdString();
    const CliRun in = cli(QStringList{"import", path(f.file), "-o", path("back.klnotes"), "--force"} + f.importArgs);
    ASSERT_EQ(in.status, 0) << in.err.toStdString();
    EXPECT_TRUE(in.out.startsWith(QStringLiteral("program name: %1\nprogram start: 01:00:00;00 (29.97 DF)\nnotes: 2\n").arg(f.programName)))
        << in.out.toStdString();
    const CliRun text = cli({"export", path("back.klnotes"), "--plain"});
    const QStringList rows = text.out.split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[1].section('\t', 1, 5), QString::fromUtf8(f.firstNote).section('\t', 0, 4)) << text.out.toStdString();
    EXPECT_TRUE(rows[1].section('\t', 6, 6).startsWith("Note 1")) << text.out.toStdString();
  }
  const CliRun misplaced = cli({"export", document, "--as", "otio", "--marker-comments"});
  EXPECT_EQ(misplaced.status, 2);
  EXPECT_TRUE(misplaced.err.contains("--marker-comments is for --as edl")) << misplaced.err.toStdString();
  EXPECT_EQ(cli({"export", document, "--as", "edl-markers"}).status, 2);
}

// The text of one page of a PDF, as pdftotext reads it.
QString pdfPage(const QString& path, int page) {
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
  EXPECT_TRUE(pdftotext.waitForFinished(30000));
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The printed reports, read back from the PDF: details, every row, the
// column headings again on each page, page numbers.
TEST_F(KLCliExportFormatsTest, PdfReportsReadBackByPdftotext) {
  KL_REQUIRE(!QStandardPaths::findExecutable("pdftotext").isEmpty(), std::string("pdftotext (Debian package poppler-utils)"));
  QList<std::pair<int, int>> spans;
  for (int i = 0; i < 60; ++i) spans.append({i * 50, i * 50 + 24});
  const QString document = writeDocument("29.97 DF", spans);
  const CliRun run = cli({"export", document, "--as", "pdf", "-o", path("notes.pdf"), "--duration-in-frames"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QString first = pdfPage(path("notes.pdf"), 1);
  EXPECT_TRUE(first.contains("Editor Notes: Ep 3")) << first.toStdString();
  EXPECT_TRUE(first.contains("Program start") && first.contains("01:00:00;00 (29.97 DF)"));
  EXPECT_TRUE(first.contains("Showing 60 of 60 notes. Net duration for all shown: 00:00:48;00 (29.97 DF)"));
  EXPECT_TRUE(first.contains(QString::fromUtf8("Sh\u00f6t 1"))) << first.toStdString();
  const QString second = pdfPage(path("notes.pdf"), 2);
  ASSERT_FALSE(second.isEmpty());
  EXPECT_TRUE(second.trimmed().startsWith("#")) << second.toStdString();  // the headings again
  EXPECT_TRUE(second.contains("Pgm TC In"));
  EXPECT_TRUE(second.trimmed().endsWith("2"));  // the page number
  QString all;
  for (int page = 1; !pdfPage(path("notes.pdf"), page).trimmed().isEmpty(); ++page) all += pdfPage(path("notes.pdf"), page);
  for (const char* text : {"Note 1", "Note 60", "second line"})
    EXPECT_TRUE(all.contains(QLatin1String(text))) << text << " in " << all.toStdString();
  // The eleventh note: in, out and its duration as a frame count.
  EXPECT_TRUE(QRegularExpression("01:00:16;20 +01:00:17;14 +24 ").match(all).hasMatch()) << all.toStdString();

  // Scenes: grouped by shoot day, with subtotals and the total.
  KLSceneTimingsDocument scenes;
  scenes.setProgramName("Feature");
  KLSceneTimingList rows;
  for (const auto& [name, day, actual] : {std::tuple("4", "2", 70), std::tuple("1", "1", 30), std::tuple("2", "1", 45)}) {
    auto scene = std::make_shared<KLSceneTiming>();
    scene->setSceneName(name);
    scene->setShootingDay(day);
    scene->setSceneCount(1);
    scene->setActualSecs(actual);
    rows.append(scene);
  }
  scenes.setSceneTimings(rows);
  ASSERT_TRUE(scenes.writeToFile(path("s.klscenes"), {}, nullptr));
  ASSERT_EQ(cli({"export", path("s.klscenes"), "--as", "PDF", "-o", path("scenes.pdf")}).status, 0);
  const QString text = pdfPage(path("scenes.pdf"), 1);
  const QStringList expected = {"Scene Timings: Feature", "Shoot day 1", "\\b1 +1 +00:30", "\\b2 +2 +00:45",
                                "Day 1 +2 scenes .*01:15", "Shoot day 2", "\\b3 +4 +01:10",
                                "Day 2 +1 scene .*01:10",  "Total +3 scenes .*02:25"};
  qsizetype at = 0;
  for (const QString& line : expected) {
    const QRegularExpressionMatch match = QRegularExpression(line).match(text, at);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString() << " in " << text.toStdString();
    at = match.capturedEnd();
  }

  EXPECT_EQ(cli({"export", document, "--as", "pdf"}).status, 2);  // a file is needed
  const CliRun unwritable = cli({"export", document, "--as", "pdf", "-o", path("no/such/folder/x.pdf")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(unwritable.err.contains("x.pdf")) << unwritable.err.toStdString();
}

}  // namespace
