#include "KLTestResources.h"
#include "documents/KLDocumentTypes.h"
#include "interchange/KLXmemlWriter.h"
#include "interchange/KLEditorNotesImporter.h"

#include "KLTestPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Waits, running events, until the condition holds or the time is up.
#define QTRY_VERIFY_WITH_TIMEOUT_OR(condition, milliseconds)                 \
  do {                                                                        \
    QDeadlineTimer deadline(milliseconds);                                    \
    while (!(condition) && !deadline.hasExpired()) QTest::qWait(10);          \
    EXPECT_TRUE(condition);                                                   \
  } while (false)

QByteArray sequence(const QByteArray& timecode, const QByteArray& items, const QByteArray& name = "Reel 2") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n<sequence id=\"s\">\n"
         "<name>" + name + "</name>\n<rate><ntsc>FALSE</ntsc><timebase>25</timebase></rate>\n" + timecode +
         "<media><video><track>\n" + items + "</track></video></media>\n</sequence>\n</xmeml>\n";
}

QByteArray timecode25() {
  return "<timecode><rate><ntsc>FALSE</ntsc><timebase>25</timebase></rate><string>01:00:00:00</string>"
         "<frame>90000</frame><displayformat>NDF</displayformat></timecode>\n";
}

QByteArray generator(const QByteArray& name, int start, int end, const QByteArray& text) {
  return "<generatoritem id=\"g\"><name>" + name + "</name><start>" + QByteArray::number(start) + "</start><end>" +
         QByteArray::number(end) + "</end><effect><name>Text</name><effectid>Text</effectid>"
         "<parameter><parameterid>str</parameterid><name>Text</name><value>" + text + "</value></parameter>"
         "<parameter><parameterid>fontsize</parameterid><value>36</value></parameter></effect></generatoritem>\n";
}

class KLEditorNotesImporterTest : public ::testing::Test {
 protected:
  void SetUp() override { KLDocumentTypes::registerWith(documents); }

  QString write(const QString& name, const QByteArray& contents) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
  }

  // Imports and waits for the end; gives the document, or nothing with the
  // failure in `error`.
  std::shared_ptr<KLEditorNotesDocument> import(const QString& path, QString* error = nullptr,
                                                const KLImportOptions& options = {}) {
    KLEditorNotesImporter importer(documents);
    importer.setImportOptions(options);
    importer.setRefusesEmptyImports(refusesEmpty);
    QSignalSpy finished(&importer, &KLEditorNotesImporter::finished);
    QSignalSpy failed(&importer, &KLEditorNotesImporter::failed);
    warnings.clear();
    QObject::connect(&importer, &KLEditorNotesImporter::finished, [&] { warnings = importer.warnings(); });
    EXPECT_TRUE(importer.startImport(path));
    EXPECT_TRUE(importer.isImporting());
    QTRY_VERIFY_WITH_TIMEOUT_OR(!finished.isEmpty() || !failed.isEmpty(), 20000);
    EXPECT_FALSE(importer.isImporting());
    if (!failed.isEmpty()) {
      if (error) *error = failed.first().first().toString();
      return nullptr;
    }
    return finished.first().first().value<std::shared_ptr<KLEditorNotesDocument>>();
  }

  QTemporaryDir folder;
  KLDocumentController documents;
  bool refusesEmpty = false;
  QStringList warnings;  // of the last import that finished
};

QByteArray marker(const QByteArray& name, int in, int out, const QByteArray& comment) {
  return "<marker><name>" + name + "</name><comment>" + comment + "</comment><in>" + QByteArray::number(in) +
         "</in><out>" + QByteArray::number(out) + "</out></marker>\n";
}

TEST_F(KLEditorNotesImporterTest, TwoTextGenerators) {
  const auto document = import(write("two.xml", sequence(timecode25(), generator("Text", 0, 50, "A") + generator("Text", 50, 75, "B"))));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->programName(), "Reel 2");
  EXPECT_EQ(document->programDescrip(), "Imported from 'two.xml' by Kinoloom");
  EXPECT_EQ(document->programStartTC().stringValue(), "01:00:00:00");
  ASSERT_EQ(document->editorNotes().size(), 2);
  const auto& a = *document->editorNotes()[0];
  EXPECT_EQ(a.elementType(), "Text");
  EXPECT_EQ(a.title(), "A");
  EXPECT_EQ(a.pgmInTC()->stringValue(), "01:00:00:00");
  EXPECT_EQ(a.pgmOutTC()->stringValue(), "01:00:02:00");
  EXPECT_EQ(document->editorNotes()[1]->title(), "B");
  EXPECT_TRUE(a.elementName().isNull());
  EXPECT_FALSE(a.sourceInTC());
  // An untitled, unsaved document, handed to the caller: opening it is the
  // caller's choice.
  EXPECT_TRUE(document->fileURL().isEmpty());
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(documents.documents().empty());
}

TEST_F(KLEditorNotesImporterTest, SequenceTimecodes) {
  const QByteArray df = "<timecode><rate><ntsc>TRUE</ntsc><timebase>30</timebase></rate>"
                        "<frame>107892</frame><displayformat>DF</displayformat></timecode>";
  auto document = import(write("df.xml", sequence(df, generator("Text", 300, 330, "x"))));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->programStartTC().description(), "01:00:00;00 (29.97 DF)");
  EXPECT_EQ(document->editorNotes()[0]->pgmInTC()->framesSinceTimecode(document->programStartTC()), 300);

  QByteArray ndf = df;
  ndf.replace("<displayformat>DF", "<displayformat>NDF").replace("TRUE", "true");  // lower case counts
  document = import(write("ndf.xml", sequence(ndf, "")));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->programStartTC().description(), "00:59:56:12 (29.97 NDF)");
  EXPECT_TRUE(document->editorNotes().isEmpty());
}

TEST_F(KLEditorNotesImporterTest, ItemRules) {
  const QByteArray items = generator("Outline Text", -1, 10, "line one&#13;line two") +
                           "<clipitem id=\"c\"><name>A003</name><start>0</start><end>99</end></clipitem>\n" +
                           "<generatoritem id=\"m\"><start>5</start><end>6</end></generatoritem>\n" +
                           "<generatoritem id=\"e\"><start>7</start><end>8</end><parameter><parameterid>str"
                           "</parameterid><value>unnamed</value></parameter></generatoritem>\n" +
                           "<generatoritem/><generatoritem><name></name></generatoritem>\n";
  const auto document = import(write("items.xml", sequence(timecode25(), items)));
  ASSERT_TRUE(document);
  // The clip item adds nothing, and neither do generators without a name
  // or a text.
  ASSERT_EQ(document->editorNotes().size(), 2);
  const auto& first = *document->editorNotes()[0];
  EXPECT_EQ(first.pgmInTC()->stringValue(), "00:00:00:00");
  EXPECT_EQ(first.elementType(), "Outline Text");
  EXPECT_EQ(first.title(), "line one line two");
  const auto& unnamed = *document->editorNotes()[1];
  EXPECT_EQ(unnamed.elementType(), "Text");
  EXPECT_EQ(unnamed.title(), "unnamed");
  EXPECT_EQ(unnamed.pgmInTC()->stringValue(), "01:00:00:07");
}

TEST_F(KLEditorNotesImporterTest, ASequenceInsideAProjectGivesNoHeader) {
  QByteArray inside = sequence(timecode25(), generator("Text", 0, 1, "x"));
  inside.replace("<xmeml version=\"4\">\n", "<xmeml version=\"4\">\n<project><children>\n");
  inside.replace("</xmeml>", "</children></project>\n</xmeml>");
  const auto document = import(write("project.xml", inside));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->programName(), "");
  EXPECT_EQ(document->programStartTC().description(), "01:00:00:00 (23.98 NDF)");  // the new document's
  EXPECT_EQ(document->editorNotes().size(), 1);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains("neither a timecode nor a frame rate")) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains("01:00:00:00 (23.98 NDF)"));
}

TEST_F(KLEditorNotesImporterTest, BrokenFilesEndTheImportWithTheirReason) {
  struct Case {
    QByteArray contents;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {sequence(timecode25(), generator("Text", 0, 1, "x")).replace("</track>", "</trak>"), "line 10: Opening and ending tag mismatch: track line 8 and trak"},
      {"Just some text, not XML.\n", "line 1: the file is not XML"},
      {"", "the file is empty"},
      {"<xmeml><sequence>", "line 1: "},
      {"<!DOCTYPE x [<!ENTITY a \"b\">]><xmeml/>", "entity declarations are not allowed"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(import(write("broken.xml", c.contents), &error));
    EXPECT_TRUE(error.startsWith("The file 'broken.xml' could not be imported: ")) << error.toStdString();
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString() << " / expected " << c.reason;
  }
  QString error;
  EXPECT_FALSE(import(folder.filePath("missing.xml"), &error));
  EXPECT_TRUE(error.startsWith("The file 'missing.xml' could not be imported: ")) << error.toStdString();
  EXPECT_TRUE(documents.documents().empty());
}

TEST_F(KLEditorNotesImporterTest, CancelAndSupersede) {
  QByteArray many;
  for (int i = 0; i < 40000; ++i) many += generator("Text", i * 10, i * 10 + 5, "note " + QByteArray::number(i));
  const QString big = write("big.xml", sequence(timecode25(), many));
  const QString small = write("small.xml", sequence(timecode25(), generator("Text", 0, 1, "small")));

  KLEditorNotesImporter importer(documents);
  QSignalSpy finished(&importer, &KLEditorNotesImporter::finished);
  QSignalSpy cancelled(&importer, &KLEditorNotesImporter::cancelled);
  ASSERT_TRUE(importer.startImport(big));
  EXPECT_EQ(importer.fileName(), "big.xml");
  EXPECT_EQ(importer.mainStatusText(), "Importing big.xml...");
  EXPECT_GT(importer.totalLines(), 40000);
  importer.cancel();
  EXPECT_EQ(cancelled.size(), 1);
  EXPECT_FALSE(importer.isImporting());

  // A new import supersedes a running one: only the new one ends.
  ASSERT_TRUE(importer.startImport(big));
  ASSERT_TRUE(importer.startImport(small));
  ASSERT_TRUE(finished.wait(20000));
  // The superseded parse ends too; what it reports is never heard.
  QTRY_VERIFY_WITH_TIMEOUT_OR(!importer.isParsing(), 20000);
  QCoreApplication::processEvents();
  ASSERT_EQ(finished.size(), 1);
  const auto document = finished.first().first().value<std::shared_ptr<KLEditorNotesDocument>>();
  EXPECT_EQ(document->editorNotes()[0]->title(), "small");
}

TEST_F(KLEditorNotesImporterTest, ProgressAndStatus) {
  QByteArray many;
  for (int i = 0; i < 2000; ++i) many += generator("Text", i, i + 1, "t" + QByteArray::number(i));
  KLEditorNotesImporter importer(documents);
  QSignalSpy status(&importer, &KLEditorNotesImporter::statusChanged);
  QSignalSpy finished(&importer, &KLEditorNotesImporter::finished);
  const QByteArray contents = sequence(timecode25(), many);
  ASSERT_TRUE(importer.startImport(write("p.xml", contents)));
  EXPECT_EQ(importer.statusText(), "Scanning for text generators...");
  EXPECT_EQ(importer.totalLines(), contents.count('\n'));
  ASSERT_TRUE(finished.wait(20000));
  ASSERT_GE(status.size(), 2);
  // The last text found is reported with the end, whatever was shown before.
  EXPECT_EQ(status.last().first().toString(), "Text (t1999)");
}

TEST_F(KLEditorNotesImporterTest, CountLines) {
  // Sizes around the counter's rounds of 8,160 bytes and the 1 MB blocks
  // read, with line feeds at irregular places and at both ends.
  for (const qsizetype size : {0, 1, 31, 32, 33, 8159, 8160, 8161, 300007, (1 << 20) + 5}) {
    QByteArray contents(size, 'x');
    for (qsizetype i = 0; i < size; i += 1 + (i * 7919) % 97) contents[i] = '\n';
    if (size > 0) contents[size - 1] = '\n';
    const QString path = write(QStringLiteral("lines%1.txt").arg(size), contents);
    EXPECT_EQ(KLEditorNotesImporter::countLines(path), contents.count('\n')) << size;
  }
  // Line feeds only: every lane counts past 255 within a block.
  EXPECT_EQ(KLEditorNotesImporter::countLines(write("feeds.txt", QByteArray(100000, '\n'))), 100000);
  EXPECT_EQ(KLEditorNotesImporter::countLines(folder.filePath("missing.txt")), 0);
}

TEST_F(KLEditorNotesImporterTest, MarkersOfTheSequenceAndOfItsClips) {
  // A clip using frames 100-199 of its media from the sequence's frame 50:
  // its markers count in the media; one outside the used part is left out.
  const QByteArray clip = "<clipitem id=\"c\"><name>A003</name><start>50</start><end>150</end><in>100</in><out>200</out>" +
                          marker("Clip", 120, 130, "in the clip") + marker("Unused", 250, -1, "") + "</clipitem>\n";
  QByteArray file = sequence(timecode25(), generator("Title", 0, 10, "gen") + clip);
  file.replace("</sequence>", marker("VFX", 25, -1, "line one\nline&#13;two") + marker(" ", 5, 8, "\n\t\t") + "</sequence>");
  const QString path = write("markers.xml", file);

  // Markers are read only when asked for.
  auto document = import(path);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->editorNotes().size(), 1);

  document = import(path, nullptr, {true, true});
  ASSERT_TRUE(document);
  QStringList notes;
  for (const auto& note : document->editorNotes())
    notes << QStringLiteral("%1-%2 %3 [%4]")
                 .arg(QString::fromStdString(note->pgmInTC()->stringValue()),
                      note->pgmOutTC() ? QString::fromStdString(note->pgmOutTC()->stringValue()) : "none",
                      note->elementType().isNull() ? "(unset)" : note->elementType(), note->title());
  EXPECT_EQ(notes, QStringList({"01:00:00:00-01:00:00:10 Title [gen]",          // generators first,
                                "01:00:02:20-01:00:03:05 Clip [in the clip]",   // then markers in file order:
                                "01:00:01:00-none VFX [line one\nline\rtwo]",  // 50 + (120 - 100) above
                                "01:00:00:05-01:00:00:08   []"}));  // spaces are kept, indentation is not

  document = import(path, nullptr, {false, true});
  ASSERT_TRUE(document);
  EXPECT_EQ(document->editorNotes().size(), 3);  // markers only

  refusesEmpty = true;
  QString error;
  EXPECT_FALSE(import(write("none.xml", sequence(timecode25(), "")), &error, {false, true}));
  EXPECT_EQ(error, "The file 'none.xml' holds no markers: there are no notes to import.");
  EXPECT_FALSE(import(write("none.xml", sequence(timecode25(), "")), &error, {true, true}));
  EXPECT_TRUE(error.contains("holds no text generators or markers")) << error.toStdString();
}

// Notes written as markers come back as the same notes, in every family of
// formats.
TEST_F(KLEditorNotesImporterTest, MarkersRoundTripExactly) {
  for (const char* format : {"23.98 NDF", "25.00", "29.97 DF", "59.94 DF"}) {
    SCOPED_TRACE(format);
    const KLTimecode start = KLTimecode::formatNamed(format)->withFramesSinceZero(
        KLTimecode::formatNamed(format)->format().rate * 3600 - 7);
    KLNotesExportInput input{QString::fromUtf8("S\u00e9rie 2 <ep> & \"3\""), start, {}};
    const auto add = [&](std::int32_t in, std::optional<std::int32_t> out, const QString& type, const QString& title) {
      auto note = std::make_shared<KLEditorNote>();
      note->setPgmInTC(start.timecodeByAddingFrames(in));
      if (out) note->setPgmOutTC(start.timecodeByAddingFrames(*out));
      note->setElementType(type);
      note->setTitle(title);
      input.notes.append(note);
    };
    add(0, 48, "VFX", "Replace sky\nwarmer grade");
    add(17982, std::nullopt, "Text", QString::fromUtf8("Caf\u00e9 \u201cfinal\u201d\r\n\U0001F3AC  spaced  "));
    add(200, 200, QString(), QString());
    add(1799, 1801, "Music", "& < > ]]> \t tab");
    const KLNotesExportResult written = KLXmemlWriter::write(input);
    ASSERT_TRUE(written.ok()) << written.error.toStdString();

    KLImportedProgram program;
    program.start = KLTimecode::timecodeWithHour(1, 0, 0, 0, 24, true, false);
    QString error;
    ASSERT_TRUE(KLEditorNotesImporter::readProgram(write("round.xml", written.data), program, &error, {false, true}))
        << error.toStdString();
    EXPECT_EQ(program.name, input.programName);
    EXPECT_EQ(program.start.description(), start.description());
    EXPECT_EQ(program.start, start);
    const KLEditorNoteList expected = KLNotesExport::timelineOrder(input.notes);
    ASSERT_EQ(program.notes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(program.notes[i]->pgmInTC(), expected[i]->pgmInTC());
      EXPECT_EQ(program.notes[i]->pgmOutTC(), expected[i]->pgmOutTC());
      EXPECT_EQ(program.notes[i]->elementType(), expected[i]->elementType());
      EXPECT_EQ(program.notes[i]->title(), expected[i]->title());
    }
  }
}

TEST_F(KLEditorNotesImporterTest, RealExports) {
  KL_REQUIRE_SAMPLES();
  const QString samples = klSamplesFolder() + "xmeml/";
  auto subtitles = import(samples + "fcp7_outline_text_subtitles_25p.xml");
  ASSERT_TRUE(subtitles);
  EXPECT_EQ(subtitles->programName(), "1.01 daily routine - Sparks solo SUB");
  EXPECT_EQ(subtitles->programStartTC().description(), "01:00:00:00 (25.00)");
  ASSERT_EQ(subtitles->editorNotes().size(), 42);
  const auto& first = *subtitles->editorNotes()[0];
  EXPECT_EQ(first.elementType(), "Outline Text");
  EXPECT_EQ(first.title(), QStringLiteral("My name\u2019s Fred, I live in London and I\u2019m 17 years old."));
  EXPECT_EQ(first.pgmInTC()->stringValue(), "01:00:00:23");
  EXPECT_EQ(first.pgmOutTC()->stringValue(), "01:00:06:04");
  EXPECT_EQ(subtitles->editorNotes()[1]->title(), "My mother is called Julia and my father is called Mark,");

  auto premiere = import(samples + "otio_premiere_23976_crlf_empty_names.xml");
  ASSERT_TRUE(premiere);
  // Its timecode follows the media: the notes count from its frame 0.
  EXPECT_EQ(premiere->programStartTC().description(), "00:00:00:00 (23.98 NDF)");
  EXPECT_TRUE(warnings.isEmpty());
  ASSERT_EQ(premiere->editorNotes().size(), 1);
  EXPECT_EQ(premiere->editorNotes()[0]->elementType(), "Grey");
  EXPECT_EQ(premiere->editorNotes()[0]->pgmInTC()->stringValue(), "00:00:00:00");
  EXPECT_EQ(premiere->editorNotes()[0]->pgmOutTC()->stringValue(), "00:00:00:15");
  EXPECT_TRUE(premiere->editorNotes()[0]->title().isNull());

  auto markers = import(samples + "ccnmtl_fcp_2997df_markers.xml");
  ASSERT_TRUE(markers);
  EXPECT_EQ(markers->programStartTC().description(), "01:00:00;00 (29.97 DF)");
  EXPECT_TRUE(markers->editorNotes().isEmpty());
  // Asked for, the markers within the parts of the media the clips use.
  markers = import(samples + "ccnmtl_fcp_2997df_markers.xml", nullptr, {true, true});
  ASSERT_TRUE(markers);
  QStringList found;
  for (const auto& note : markers->editorNotes())
    found << note->elementType() + " " + QString::fromStdString(note->pgmInTC()->stringValue());
  EXPECT_EQ(found, QStringList({"Marker 7 01:02:34;25", "Marker 11 01:04:20;07"}));
  EXPECT_TRUE(markers->editorNotes()[0]->title().isNull());  // an indented empty comment
}

// The sequence's name, rate and timecode count wherever they stand among its
// children; the notes are placed once the whole sequence is read.
TEST_F(KLEditorNotesImporterTest, SequenceHeaderWhereverItStands) {
  const QByteArray rate25 = "<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>";
  const QByteArray timecodeAtZero =
      "<timecode><rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate><string>00:00:00:00</string>"
      "<frame>0</frame><displayformat>NDF</displayformat></timecode>";
  const QByteArray items = generator("Text", 22420, 22445, "late") + "<clipitem id=\"n\"><sequence id=\"inner\">"
                           "<name>Nested</name><rate><timebase>60</timebase></rate><timecode><rate><timebase>60"
                           "</timebase></rate><frame>777</frame><displayformat>NDF</displayformat></timecode>"
                           "</sequence><start>0</start><end>10</end></clipitem>\n";
  const auto media = [&](const QByteArray& inside) { return "<media><video><track>" + inside + "</track></video></media>"; };
  const auto file = [](const QByteArray& children) {
    return "<?xml version=\"1.0\"?>\n<xmeml version=\"4\"><sequence id=\"s\">\n" + children +
           marker("Sequence", 0, -1, "   ") + "\n</sequence></xmeml>\n";
  };
  const struct {
    const char* what;
    QByteArray contents;
    const char* start;
    const char* in;
    const char* name;
    bool warns;
  } cases[] = {
      {"timecode after the media, as Premiere writes it", file(media(items) + "<name>Late Name</name>" + rate25 + timecodeAtZero),
       "00:00:00:00 (25.00)", "00:14:56:20", "Late Name", false},
      {"timecode first", file("<name>First</name>" + rate25 + timecodeAtZero + media(items)), "00:00:00:00 (25.00)",
       "00:14:56:20", "First", false},
      {"a rate and no timecode: frame 0, non-drop", file(media(items) + "<rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>"),
       "00:00:00:00 (29.97 NDF)", "00:12:27:10", "", false},
      {"a timecode that names no rate takes the sequence's",
       file(media(items) + rate25 + "<timecode><frame>90000</frame><displayformat>NDF</displayformat></timecode>"),
       "01:00:00:00 (25.00)", "01:14:56:20", "", false},
      {"neither: the default start, with a warning", file(media(items)), "01:00:00:00 (23.98 NDF)", "01:15:34:04", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto document = import(write("late.xml", c.contents), nullptr, {true, true});
    ASSERT_TRUE(document);
    EXPECT_EQ(document->programStartTC().description(), c.start);
    EXPECT_EQ(document->programName(), c.name);
    ASSERT_EQ(document->editorNotes().size(), 2);
    EXPECT_EQ(document->editorNotes()[0]->pgmInTC()->stringValue(), c.in);
    EXPECT_EQ(document->editorNotes()[0]->pgmInTC()->format(), document->programStartTC().format());
    // A sequence marker at frame 0 is the program start; its spaces are kept.
    EXPECT_EQ(*document->editorNotes()[1]->pgmInTC(), document->programStartTC());
    EXPECT_EQ(document->editorNotes()[1]->title(), "   ");
    EXPECT_EQ(warnings.size(), c.warns ? 1 : 0) << warnings.join(" / ").toStdString();
  }
}

TEST_F(KLEditorNotesImporterTest, FrameCountsAreWholeNumbersWithinADay) {
  const auto withMarker = [](const QByteArray& marker) {
    return sequence(timecode25(), "").replace("</sequence>", marker + "</sequence>");
  };
  const struct {
    QByteArray contents;
    const char* reason;
  } cases[] = {
      {withMarker(marker("M", 0, -1, "x").replace("<in>0</in>", "<in>1e9</in>")),
       "line 10: <in> holds \"1e9\", which is not a whole number of frames"},
      {withMarker(marker("M", 0, -1, "x").replace("<in>0</in>", "<in>0x10</in>")), "<in> holds \"0x10\""},
      {sequence(timecode25(), generator("Text", 0, 5, "x").replace("<start>0</start>", "<start>12.5</start>")),
       "<start> holds \"12.5\""},
      {sequence(timecode25(), generator("Text", 0, 5, "x").replace("<end>5</end>", "<end></end>")), "<end> holds \"\""},
      {withMarker(marker("M", 0, 999999999, "x")), "<out> holds 999999999 frames, out of range"},
      {sequence(timecode25().replace("90000", "-5184001"), ""), "<frame> holds -5184001 frames, out of range"},
      {sequence(timecode25().replace("<timebase>25</timebase></rate><string>", "<timebase>2x5</timebase></rate><string>"), ""),
       "the sequence's timebase 2x5 is not a frame rate"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(import(write("bad.xml", c.contents), &error, {true, true}));
    EXPECT_TRUE(error.contains(c.reason)) << error.toStdString() << " / expected " << c.reason;
  }
  // White space around a number is not part of it; a sign is.
  const auto document = import(write("good.xml", sequence(timecode25(), generator("Text", 0, 5, "x")
                                                                             .replace("<start>0</start>", "<start> +3\n</start>"))));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->editorNotes()[0]->pgmInTC()->stringValue(), "01:00:00:03");
  // A fraction of zeros is whole, as finishing systems write it; "12.5" and "3." stay refused.
  const auto decimals = import(write("decimals.xml", sequence(timecode25(), generator("Text", 0, 5, "x")
                                                                                .replace("<start>0</start>", "<start>4.00</start>")
                                                                                .replace("<end>5</end>", "<end>9.0</end>"))));
  ASSERT_TRUE(decimals);
  EXPECT_EQ(decimals->editorNotes()[0]->pgmInTC()->stringValue(), "01:00:00:04");
  EXPECT_EQ(decimals->editorNotes()[0]->pgmOutTC()->stringValue(), "01:00:00:09");
  QString error;
  EXPECT_FALSE(import(write("point.xml", sequence(timecode25(), generator("Text", 0, 5, "x").replace("<start>0</start>", "<start>3.</start>"))),
                      &error, {true, true}));
  EXPECT_TRUE(error.contains("<start> holds \"3.\"")) << error.toStdString();
}

// Past 24 hours of labels timecode starts again at 00:00:00:00, as editing
// systems count; the import says so and names the first note.
TEST_F(KLEditorNotesImporterTest, TimecodesPastADayWrapWithAWarning) {
  const struct {
    QByteArray timecode;
    int firstOver;  // frames from the start to 24:00:00:00
    const char* wrapped;
  } cases[] = {
      {"<timecode><rate><timebase>25</timebase></rate><frame>2159975</frame><displayformat>NDF</displayformat></timecode>", 25,
       "00:00:00:00"},
      {"<timecode><rate><ntsc>TRUE</ntsc><timebase>30</timebase></rate><frame>2589378</frame><displayformat>DF</displayformat>"
       "</timecode>",
       30, "00:00:00;00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrapped);
    const auto document = import(write("long.xml", sequence(c.timecode, generator("Text", 0, c.firstOver, "before") +
                                                                            generator("Text", c.firstOver, c.firstOver + 2, "after") +
                                                                            generator("Text", c.firstOver + 5, c.firstOver + 6, "later"))));
    ASSERT_TRUE(document);
    const auto& notes = document->editorNotes();
    EXPECT_EQ(notes[0]->pgmInTC()->stringValue().substr(0, 8), "23:59:59");
    EXPECT_EQ(notes[0]->pgmOutTC()->stringValue(), c.wrapped);  // an out point on midnight wraps too
    EXPECT_EQ(notes[1]->pgmInTC()->stringValue(), c.wrapped);
    EXPECT_EQ(notes[1]->pgmInTC()->framesSinceZero(), 0);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("runs past 24 hours")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("the timecodes of 3 notes")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("The first is note 1 (before)")) << warnings[0].toStdString();
  }
}

TEST_F(KLEditorNotesImporterTest, ImportsAreBounded) {
  // Empty generators cost nothing; more notes than a document takes are
  // refused with a message, not an abort.
  QByteArray empty = sequence(timecode25(), QByteArray("<generatoritem/>").repeated(300000));
  refusesEmpty = true;
  QString error;
  EXPECT_FALSE(import(write("empty.xml", empty), &error));
  EXPECT_TRUE(error.contains("holds no text generators")) << error.toStdString();

  const QByteArray tooMany = sequence(timecode25(), "").replace(
      "</sequence>", QByteArray("<marker/>").repeated(KLEditorNotesImporter::kMaxNotes + 1) + "</sequence>");
  EXPECT_FALSE(import(write("many.xml", tooMany), &error, {true, true}));
  EXPECT_TRUE(error.contains("holds more than 1,000,000 notes")) << error.toStdString();

  QFile huge(folder.filePath("huge.xml"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  huge.write(sequence(timecode25(), ""));
  ASSERT_TRUE(huge.resize(KLEditorNotesImporter::kMaxFileSize + 1));  // sparse: nothing is written
  huge.close();
  EXPECT_FALSE(import(huge.fileName(), &error));
  EXPECT_TRUE(error.contains("larger than 1 GB")) << error.toStdString();
}

}  // namespace
