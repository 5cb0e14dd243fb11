#include "KLTestResources.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLEditorNotesEditing.h"
#include "platform/KLUndoManager.h"
#include "platform/KLUserDefaults.h"

#include "KLTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

KLTimecode ndf(const char* text) { return KLTimecode::timecodeWithString(std::string_view(text), 24, true, false).value(); }

KLEditorNotePtr note(const char* in, const char* out, const QString& type = {}, const QString& title = {}) {
  auto n = std::make_shared<KLEditorNote>();
  if (in) n->setPgmInTC(ndf(in));
  if (out) n->setPgmOutTC(ndf(out));
  if (!type.isNull()) n->setElementType(type);
  if (!title.isNull()) n->setTitle(title);
  return n;
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray plist(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Runs python3 with a script and arguments; gives its standard output.
QString python(const QString& script, const QStringList& arguments) {
  QProcess process;
  process.start("python3", QStringList{"-c", script} + arguments);
  process.waitForFinished(60000);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

class KLEditorNotesDocumentTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString path(const QString& name) const { return folder.filePath(name); }
};

TEST_F(KLEditorNotesDocumentTest, NewDocumentSavesItsDefaults) {
  KLEditorNotesDocument document;
  EXPECT_EQ(document.programName(), "");
  EXPECT_TRUE(document.programDescrip().isNull());
  EXPECT_EQ(document.programStartTC(), ndf("01:00:00:00"));
  ASSERT_TRUE(document.writeToFile(path("new.klnotes"), {}, nullptr));
  QString error;
  const auto root = KLPropertyList::readFile(path("new.klnotes"), &error);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->keys(), (QStringList{"KinoloomAppVersion", "ProgramName", "TimecodeRate", "TimecodeNTSC", "TimecodeDF",
                                       "ProgramStartTimecode", "EditorNotes"}));
  EXPECT_EQ(root->value("KinoloomAppVersion").toString().toFloat(), 11.0f);
  EXPECT_EQ(root->value("ProgramName"), QVariant(""));
  EXPECT_EQ(root->value("TimecodeRate"), QVariant(qint64(24)));
  EXPECT_EQ(root->value("TimecodeNTSC"), QVariant(qint64(1)));
  EXPECT_EQ(root->value("TimecodeDF"), QVariant(qint64(0)));
  EXPECT_EQ(root->value("ProgramStartTimecode"), QVariant("01:00:00:00"));
  EXPECT_EQ(root->value("EditorNotes"), QVariant(QVariantList()));
}

TEST_F(KLEditorNotesDocumentTest, RoundTripKeepsEverything) {
  KLEditorNotesDocument document;
  document.setProgramName("Reel 3");
  document.setProgramDescrip("Director's cut\r\nwith notes");
  document.setProgramStartTC(KLTimecode::timecodeWithString(std::string_view("01:00:00;00"), 30, true, true).value());
  auto full = std::make_shared<KLEditorNote>();
  full->setPgmInTC(KLTimecode::timecodeWithString(std::string_view("01:00:10;00"), 30, true, true));
  full->setPgmOutTC(KLTimecode::timecodeWithString(std::string_view("01:01:00;02"), 30, true, true));
  full->setElementType("VFX");
  full->setElementName("Sky replacement");
  full->setTitle("Replace the sky, \"warmer\"\tplease");
  full->setSourceName("A003C012");
  full->setSourceInTC(KLTimecode::timecodeWithString(std::string_view("14:02:03;04"), 30, true, true));
  full->setSourceOutTC(KLTimecode::timecodeWithString(std::string_view("00:00:00;00"), 30, true, true));
  auto sparse = std::make_shared<KLEditorNote>();  // nothing set
  document.setEditorNotes({full, sparse});
  ASSERT_TRUE(document.writeToFile(path("a.klnotes"), {}, nullptr));

  KLEditorNotesDocument read;
  KLError error;
  ASSERT_TRUE(read.readFromFile(path("a.klnotes"), {}, &error)) << error.description.toStdString();
  EXPECT_EQ(read.programName(), "Reel 3");
  EXPECT_EQ(read.programDescrip(), "Director's cut\r\nwith notes");
  EXPECT_EQ(read.programStartTC(), document.programStartTC());
  EXPECT_TRUE(read.programStartTC().dropFrame());
  ASSERT_EQ(read.editorNotes().size(), 2);
  const auto& a = *read.editorNotes()[0];
  EXPECT_EQ(a.pgmInTC(), full->pgmInTC());
  EXPECT_EQ(a.pgmOutTC(), full->pgmOutTC());
  EXPECT_EQ(a.title(), full->title());
  EXPECT_EQ(a.sourceInTC(), full->sourceInTC());
  EXPECT_EQ(a.sourceOutTC(), full->sourceOutTC());  // 00:00:00;00 is a timecode from version 11 on
  const auto& b = *read.editorNotes()[1];
  EXPECT_FALSE(b.pgmInTC());
  EXPECT_FALSE(b.pgmOutTC());
  EXPECT_FALSE(b.sourceInTC());  // written as "", read as unset
  EXPECT_EQ(b.elementName(), "");  // written as "" when unset, read back as ""
  EXPECT_EQ(b.sourceName(), "");
  EXPECT_TRUE(read.propertyList() == document.propertyList());
}

TEST_F(KLEditorNotesDocumentTest, LegacySourceTimecodesAndMissingKeys) {
  struct Case {
    const char* version;  // nullptr: no key
    bool sourceInSet;
  };
  for (const Case& c : {Case{"10.5", false}, Case{"11", true}, Case{nullptr, false}, Case{"12.1 (beta)", true},
                        Case{"beta", false}}) {
    QByteArray body;
    if (c.version) body += "<key>KinoloomAppVersion</key><string>" + QByteArray(c.version) + "</string>";
    body += "<key>TimecodeRate</key><integer>25</integer>"
            "<key>EditorNotes</key><array><dict><key>sourceTcIn</key><string>00:00:00:00</string>"
            "<key>sourceTcOut</key><string>10:00:00:00</string><key>tcIn</key><string>nonsense</string></dict></array>";
    ASSERT_TRUE(writeText(path("legacy.klnotes"), plist(body)));
    KLEditorNotesDocument document;
    KLError error;
    ASSERT_TRUE(document.readFromFile(path("legacy.klnotes"), {}, &error)) << error.description.toStdString();
    const auto& n = *document.editorNotes()[0];
    EXPECT_EQ(n.sourceInTC().has_value(), c.sourceInSet) << (c.version ? c.version : "no version");
    EXPECT_EQ(n.sourceOutTC()->stringValue(), "10:00:00:00");
    EXPECT_FALSE(n.pgmInTC());      // text that is not a timecode leaves it unset
    EXPECT_TRUE(n.title().isNull());  // missing key: unset
    // Missing start: 01:00:00:00 in the file's format (25, no NTSC, no DF).
    EXPECT_EQ(document.programStartTC(), KLTimecode::timecodeWithHour(1, 0, 0, 0, 25, false, false));
    EXPECT_EQ(document.programName(), "");
  }
  // No notes key: no notes; no format keys: rate 0, which the value reads as 24.
  ASSERT_TRUE(writeText(path("bare.klnotes"), plist("<key>ProgramName</key><string>x</string>")));
  KLEditorNotesDocument bare;
  bare.setEditorNotes({note("01:00:00:00", nullptr)});
  ASSERT_TRUE(bare.readFromFile(path("bare.klnotes"), {}, nullptr));
  EXPECT_TRUE(bare.editorNotes().isEmpty());
  EXPECT_EQ(bare.programStartTC().tcRate(), 24);
  EXPECT_FALSE(bare.programStartTC().ntsc());
  EXPECT_EQ(bare.programStartTC().stringValue(), "01:00:00:00");
}

// Text that reads as a timecode but is not one of the format reads as it
// always has (the sums of its fields), with a warning naming the note and
// the text; the clipboard refuses such notes, and notes whose labels have no
// frame in the target's format, with a message.
TEST_F(KLEditorNotesDocumentTest, ImpossibleTimecodeTextIsReadAsBeforeAndReported) {
  const struct {
    const char* text;
    const char* readsAs;  // nullptr: a timecode of the format, no warning
  } cases[] = {
      {"01:00:00:24", nullptr},      {"27:00:00:00", nullptr}, {"99:99:99:99", "100:40:42:24"},
      {"10:61:00:00", "11:01:00:00"}, {"01:00:00:00:05", "01:00:00:00"}, {"-01:00:00:00", "-1:00:00:00"},
      {"01:00:00:25", "01:00:01:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(writeText(path("odd.klnotes"),
                          plist("<key>TimecodeRate</key><integer>25</integer><key>EditorNotes</key><array><dict>"
                                "<key>tcIn</key><string>01:00:00:00</string><key>tcOut</key><string>" +
                                QByteArray(c.text) + "</string></dict></array>")));
    KLEditorNotesDocument document;
    ASSERT_TRUE(document.readFromFile(path("odd.klnotes"), {}, nullptr));
    const auto& out = document.editorNotes()[0]->pgmOutTC();
    ASSERT_TRUE(out);
    if (!c.readsAs) {
      EXPECT_TRUE(document.readWarnings().isEmpty()) << document.readWarnings().join('\n').toStdString();
      continue;
    }
    EXPECT_EQ(out->stringValue(), c.readsAs);
    EXPECT_EQ(document.readWarnings(),
              QStringList(QStringLiteral("note 1: the program out \"%1\" is not a 25.00 timecode; it reads as %2")
                              .arg(QLatin1String(c.text), QLatin1String(c.readsAs))));
    // The clipboard takes none of it.
    QFile file(path("odd.klnotes"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    KLError error;
    EXPECT_FALSE(KLEditorNotesDocument::notesFromPasteboardData(file.readAll(), {25, false, false}, &error));
    EXPECT_TRUE(error.description.startsWith("The notes on the clipboard could not be pasted: note 1: the program out"))
        << error.description.toStdString();
  }
  // 30 fps notes into a 25 fps document: :29 has no frame there.
  KLEditorNotesDocument thirty;
  thirty.setProgramStartTC(KLTimecode::timecodeWithHour(1, 0, 0, 0, 30, false, false));
  auto late = std::make_shared<KLEditorNote>();
  late->setPgmInTC(KLTimecode::timecodeWithHour(1, 0, 0, 0, 30, false, false));
  late->setPgmOutTC(KLTimecode::timecodeWithHour(1, 0, 0, 29, 30, false, false));
  KLError error;
  EXPECT_TRUE(KLEditorNotesDocument::notesFromPasteboardData(thirty.pasteboardData({late}), {30, false, false}, &error));
  EXPECT_FALSE(KLEditorNotesDocument::notesFromPasteboardData(thirty.pasteboardData({late}), {25, false, false}, &error));
  EXPECT_EQ(error.description,
            "The notes on the clipboard could not be pasted: they are in 30.00, and note 1's program out 01:00:00:29 has no "
            "frame in 25.00 (it would become 01:00:00:24).");
}

// A note's keys may come in any order, and a key given twice counts with its
// last value, whether or not the rest of the note is in the usual order.
TEST_F(KLEditorNotesDocumentTest, NoteKeysInAnyOrder) {
  const QByteArray usual =
      "<dict><key>tcIn</key><string>01:00:00:00</string><key>tcOut</key><string>01:00:01:00</string>"
      "<key>elementType</key><string>VFX</string><key>elementName</key><string>Shot 1</string>"
      "<key>description</key><string>Usual</string><key>sourceName</key><string>A001</string>"
      "<key>sourceTcIn</key><string>10:00:00:00</string><key>sourceTcOut</key><string>10:00:01:00</string></dict>";
  const QByteArray reversed =
      "<dict><key>sourceTcOut</key><string>10:00:03:00</string><key>sourceTcIn</key><string>10:00:02:00</string>"
      "<key>sourceName</key><string>B002</string><key>description</key><string>Reversed</string>"
      "<key>elementName</key><string>Shot 2</string><key>elementType</key><string>Music</string>"
      "<key>tcOut</key><string>01:00:03:00</string><key>tcIn</key><string>01:00:02:00</string></dict>";
  // Eight keys, the first seven where usual, the last one a repeat.
  const QByteArray repeated =
      "<dict><key>tcIn</key><string>01:00:04:00</string><key>tcOut</key><string>01:00:05:00</string>"
      "<key>elementType</key><string>Text</string><key>elementName</key><string>Shot 3</string>"
      "<key>description</key><string>First</string><key>sourceName</key><string>C003</string>"
      "<key>sourceTcIn</key><string>10:00:04:00</string><key>description</key><string>Second</string></dict>";
  ASSERT_TRUE(writeText(path("order.klnotes"),
                        plist("<key>KinoloomAppVersion</key><string>11</string><key>TimecodeRate</key><integer>25</integer>"
                              "<key>EditorNotes</key><array>" + usual + reversed + repeated + "</array>")));
  KLEditorNotesDocument document;
  KLError error;
  ASSERT_TRUE(document.readFromFile(path("order.klnotes"), {}, &error)) << error.description.toStdString();
  ASSERT_EQ(document.editorNotes().size(), 3);
  const auto& a = *document.editorNotes()[0];
  const auto& b = *document.editorNotes()[1];
  const auto& c = *document.editorNotes()[2];
  EXPECT_EQ(a.pgmInTC()->stringValue(), "01:00:00:00");
  EXPECT_EQ(a.sourceOutTC()->stringValue(), "10:00:01:00");
  EXPECT_EQ(a.elementType(), "VFX");
  EXPECT_EQ(b.pgmInTC()->stringValue(), "01:00:02:00");
  EXPECT_EQ(b.pgmOutTC()->stringValue(), "01:00:03:00");
  EXPECT_EQ(b.sourceInTC()->stringValue(), "10:00:02:00");
  EXPECT_EQ(b.sourceOutTC()->stringValue(), "10:00:03:00");
  EXPECT_EQ(b.elementType(), "Music");
  EXPECT_EQ(b.elementName(), "Shot 2");
  EXPECT_EQ(b.title(), "Reversed");
  EXPECT_EQ(b.sourceName(), "B002");
  EXPECT_EQ(c.title(), "Second");
  EXPECT_EQ(c.sourceInTC()->stringValue(), "10:00:04:00");
  EXPECT_FALSE(c.sourceOutTC());
}

TEST_F(KLEditorNotesDocumentTest, AFormatOutsideTheTenOpens) {
  ASSERT_TRUE(writeText(path("odd.klnotes"),
                        plist("<key>TimecodeRate</key><integer>24</integer><key>TimecodeNTSC</key><integer>1</integer>"
                              "<key>TimecodeDF</key><integer>1</integer><key>ProgramStartTimecode</key>"
                              "<string>01:00:00;00</string>")));
  KLEditorNotesDocument document;
  ASSERT_TRUE(document.readFromFile(path("odd.klnotes"), {}, nullptr));
  EXPECT_EQ(document.programStartTC().formatName(), "23.98 DF");
  // Drop-frame labels at 24 fps do not all read back as printed: the user
  // is told before saving moves any.
  ASSERT_EQ(document.readWarnings().size(), 1);
  EXPECT_TRUE(document.readWarnings().front().contains("23.98 DF with drop-frame labels, is not one Kinoloom supports"));
}

TEST_F(KLEditorNotesDocumentTest, RefusedFilesLeaveTheDocumentAsItWas) {
  struct Case {
    QByteArray contents;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"<plist><array/></plist>", "line 1: the root is an array, not a dictionary"},
      {plist("<key>ProgramName</key><integer>3</integer>"), "\"ProgramName\" is an integer, not a string"},
      {plist("<key>TimecodeRate</key><integer>300</integer>"), "\"TimecodeRate\" is 300, outside 0 to 255"},
      {plist("<key>TimecodeRate</key><string>24</string>"), "\"TimecodeRate\" is a string, not an integer"},
      {plist("<key>ProgramStartTimecode</key><string>one hour</string>"),
       "\"ProgramStartTimecode\" is not a timecode: \"one hour\""},
      {plist("<key>EditorNotes</key><dict/>"), "\"EditorNotes\" is a dictionary, not an array"},
      {plist("<key>EditorNotes</key><array><dict/><string>x</string></array>"),
       "note 2 in \"EditorNotes\" is a string, not a dictionary"},
      {plist("<key>EditorNotes</key><array><dict/><dict/><dict><key>description</key><integer>1</integer></dict></array>"),
       "\"description\" of note 3 is an integer, not a string"},
      {"<plist><dict><key>ProgramName</key>", "line 1: unexpected end of file"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeText(path("bad.klnotes"), c.contents));
    KLEditorNotesDocument document;
    document.setProgramName("kept");
    document.setEditorNotes({note("01:00:00:00", "01:00:01:00")});
    KLError error;
    EXPECT_FALSE(document.readFromFile(path("bad.klnotes"), {}, &error)) << c.reason;
    EXPECT_EQ(error.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(error.code, -4);
    EXPECT_EQ(error.description, QStringLiteral("The file 'bad.klnotes' could not be opened: %1").arg(c.reason));
    EXPECT_EQ(document.programName(), "kept");
    EXPECT_EQ(document.editorNotes().size(), 1);
  }
  KLEditorNotesDocument document;
  KLError error;
  EXPECT_FALSE(document.readFromFile(path("missing.klnotes"), {}, &error));
  EXPECT_EQ(error.code, -4);
}

TEST_F(KLEditorNotesDocumentTest, FailedSaveKeepsThePreviousFile) {
  KLEditorNotesDocument document;
  document.setProgramName("first");
  ASSERT_TRUE(document.writeToFile(path("keep.klnotes"), {}, nullptr));
  document.setProgramName(QStringLiteral("bad \u0001 name"));
  KLError error;
  EXPECT_FALSE(document.writeToFile(path("keep.klnotes"), {}, &error));
  EXPECT_EQ(error.code, -4);
  EXPECT_TRUE(error.description.startsWith("The file 'keep.klnotes' could not be saved: ")) << error.description.toStdString();
  KLEditorNotesDocument read;
  ASSERT_TRUE(read.readFromFile(path("keep.klnotes"), {}, nullptr));
  EXPECT_EQ(read.programName(), "first");
}

TEST_F(KLEditorNotesDocumentTest, FilesWrittenByPlistlibOpenAndOursReadInPlistlib) {
  KL_REQUIRE_PYTHON3();
  const QString write = QStringLiteral(
      "import plistlib, sys\n"
      "doc = {'KinoloomAppVersion': '11', 'ProgramName': 'Caf\\u00e9', 'TimecodeRate': 30, 'TimecodeNTSC': 1,\n"
      "       'TimecodeDF': 1, 'ProgramStartTimecode': '00:50:00;00', 'EditorNotes': [\n"
      "       {'tcIn': '01:00:00;00', 'tcOut': '01:00:10;00', 'elementType': 'VFX', 'description': 'line\\nbreak',\n"
      "        'sourceTcIn': '', 'sourceTcOut': ''}]}\n"
      "with open(sys.argv[1], 'wb') as f: plistlib.dump(doc, f, fmt=plistlib.FMT_XML)\n"
      "with open(sys.argv[2], 'wb') as f: plistlib.dump(doc, f, fmt=plistlib.FMT_BINARY)\n");
  python(write, {path("py.klnotes"), path("py-binary.klnotes")});
  for (const char* name : {"py.klnotes", "py-binary.klnotes"}) {
    KLEditorNotesDocument document;
    KLError error;
    ASSERT_TRUE(document.readFromFile(path(name), {}, &error)) << name << error.description.toStdString();
    EXPECT_EQ(document.programName(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(document.programStartTC().stringValue(), "00:50:00;00");
    ASSERT_EQ(document.editorNotes().size(), 1);
    EXPECT_EQ(document.editorNotes()[0]->title(), "line\nbreak");
    EXPECT_EQ(document.editorNotes()[0]->convertedDuration()->framesSinceZero(), 300);

    // Ours, read by plistlib, holds the same values as what we meant to write.
    ASSERT_TRUE(document.writeToFile(path("ours.klnotes"), {}, nullptr));
    const QString check = QStringLiteral(
        "import plistlib, sys, json\n"
        "with open(sys.argv[1], 'rb') as f: print(json.dumps(plistlib.load(f), sort_keys=True))\n");
    const QString json = python(check, {path("ours.klnotes")}).trimmed();
    EXPECT_EQ(json.toStdString(),
              "{\"EditorNotes\": [{\"description\": \"line\\nbreak\", \"elementName\": \"\", \"elementType\": \"VFX\", "
              "\"sourceName\": \"\", \"sourceTcIn\": \"\", \"sourceTcOut\": \"\", \"tcIn\": \"01:00:00;00\", "
              "\"tcOut\": \"01:00:10;00\"}], \"KinoloomAppVersion\": \"11\", \"ProgramName\": \"Caf\\u00e9\", "
              "\"ProgramStartTimecode\": \"00:50:00;00\", \"TimecodeDF\": 1, \"TimecodeNTSC\": 1, \"TimecodeRate\": 30}");
  }
}

// A U+FEFF at the very start of a text is part of it, in XML as in binary
// files, and a save keeps it.
TEST_F(KLEditorNotesDocumentTest, AByteOrderMarkStartingATextIsKept) {
  KL_REQUIRE_PYTHON3();
  const QString script = QStringLiteral(
      "import plistlib, sys\n"
      "note = {'tcIn': '01:00:00:00', 'description': '\\ufeff\\ufeffnote', 'elementType': '\\ufeffVFX'}\n"
      "doc = {'ProgramName': '\\ufeffName', 'TimecodeRate': 25, 'EditorNotes': [note]}\n"
      "for path, fmt in ((sys.argv[1], plistlib.FMT_XML), (sys.argv[2], plistlib.FMT_BINARY)):\n"
      "    open(path, 'wb').write(plistlib.dumps(doc, fmt=fmt))\n");
  python(script, {path("xml.klnotes"), path("binary.klnotes")});
  const QString mark(QChar(0xfeff));
  for (const char* name : {"xml.klnotes", "binary.klnotes", "saved.klnotes"}) {
    SCOPED_TRACE(name);
    if (QLatin1String(name) == QLatin1String("saved.klnotes")) {
      KLEditorNotesDocument xml;
      ASSERT_TRUE(xml.readFromFile(path("xml.klnotes"), {}, nullptr));
      ASSERT_TRUE(xml.writeToFile(path(name), {}, nullptr));
    }
    KLEditorNotesDocument document;
    KLError error;
    ASSERT_TRUE(document.readFromFile(path(name), {}, &error)) << error.description.toStdString();
    EXPECT_EQ(document.programName(), mark + "Name");
    ASSERT_EQ(document.editorNotes().size(), 1);
    EXPECT_EQ(document.editorNotes()[0]->title(), mark + mark + "note");
    EXPECT_EQ(document.editorNotes()[0]->elementType(), mark + "VFX");
  }
}

TEST_F(KLEditorNotesDocumentTest, TextOfTheRowsGiven) {
  KLEditorNotesDocument document;
  auto second = note("01:00:10:00", "01:00:12:00", "Sound", "Fix \"pop\"");
  auto first = note("01:00:00:00", "01:00:01:00", "VFX", "Sky");
  auto noName = note("01:00:10:00", "01:00:11:00", "VFX");  // same in point, shorter: before `second`
  noName->setSourceInTC(ndf("10:00:00:00"));
  document.setEditorNotes({second, first, noName});

  const KLEditorNotesTextOptions native;
  const KLEditorNoteList all = document.notesInAllNotesOrder();
  EXPECT_EQ(document.tabDelimitedText(all, false, native),
            "#\tPgm TC In\tPgm TC Out\tDuration\tKind\tName\tDescription\tSource Name\tSrc TC In\tSrc TC Out\n"
            "1\t01:00:00:00\t01:00:01:00\t00:00:01:00\tVFX\t\tSky\t\t\t\n"
            "2\t01:00:10:00\t01:00:11:00\t00:00:01:00\tVFX\t\t\t\t10:00:00:00\t\n"
            "3\t01:00:10:00\t01:00:12:00\t00:00:02:00\tSound\t\tFix \"pop\"\t\t\t\n");
  const QString excel = document.tabDelimitedText(all, true, native);
  EXPECT_TRUE(excel.startsWith("\"#\"\t\"Pgm TC In\"\t")) << excel.toStdString();
  EXPECT_TRUE(excel.contains("\"3\"\t\"01:00:10:00\"\t\"01:00:12:00\"\t\"00:00:02:00\"\t\"Sound\"\t\"\"\t\"Fix \"\"pop\"\"\"\t"));
  EXPECT_EQ(document.tabDelimitedText({}, false, native).count('\n'), 1);  // header only
  // The rows given, in their order, numbered among themselves.
  const QStringList some = document.tabDelimitedText({second, first}, false, native).split('\n');
  ASSERT_EQ(some.size(), 4);
  EXPECT_TRUE(some[1].startsWith("1\t01:00:10:00\t01:00:12:00")) << some[1].toStdString();
  EXPECT_TRUE(some[2].startsWith("2\t01:00:00:00"));

  KLEditorNotesTextOptions pulldown;
  pulldown.displayFormat = KLTimecode::formatNamed("29.97 DF");
  pulldown.outIsLastFrame = true;
  pulldown.durationInFrames = true;
  const QStringList lines = document.tabDelimitedText(all, false, pulldown).split('\n');
  EXPECT_EQ(lines[1], "1\t01:00:00;00\t01:00:00;29\t30\tVFX\t\tSky\t\t\t");
}

TEST_F(KLEditorNotesDocumentTest, RereadSetsTheNotesAndBoundListsFollow) {
  auto document = std::make_shared<KLEditorNotesDocument>();
  document->setEditorNotes({note("01:00:20:00", "01:00:21:00", "VFX", "b"), note("01:00:00:00", "01:00:01:00", "Sound", "a"),
                            note("01:00:10:00", "01:00:11:00", "VFX", "c")});
  KLArrayController all;
  all.bindContent(document.get(), "editorNotes");
  ASSERT_TRUE(document->writeToFile(path("w.klnotes"), {}, nullptr));
  document->editorNotes()[0]->setTitle("changed");
  std::vector<KLChangeKind> kinds;
  auto token = document->observe("editorNotes", 0, [&](const KLChange& c) { kinds.push_back(c.kind); });
  ASSERT_TRUE(document->readFromFile(path("w.klnotes"), {}, nullptr));
  EXPECT_EQ(kinds, (std::vector<KLChangeKind>{KLChangeKind::Setting}));
  ASSERT_EQ(all.arrangedObjects().size(), 3);
  EXPECT_EQ(static_cast<const KLEditorNote&>(*all.arrangedObjects()[0]).title(), "b");
  EXPECT_EQ(document->editorNotes()[0]->title(), "b");
}

// Insertion at indexes puts each note at its index in turn (clamped to the
// list as it is then), whether the indexes ascend (merged in one pass) or
// not; removal takes the valid indexes, each once.
TEST_F(KLEditorNotesDocumentTest, NotesGoInAndOutAtTheirIndexes) {
  const auto titles = [](const KLEditorNotesDocument& document) {
    QString text;
    for (const KLEditorNotePtr& n : document.editorNotes()) text += n->title();
    return text;
  };
  struct Case {
    QList<qsizetype> indexes;
    const char* expected;  // "abcd" with X, Y, Z inserted
  };
  const Case cases[] = {
      {{0, 2, 6}, "XaYbcdZ"},   // ascending, one at the very end
      {{1, 2, 3}, "aXYZbcd"},   // ascending and adjacent
      {{5, 1, 0}, "ZaYbcdX"},   // descending: each at its index in turn
      {{9, -3, 2}, "YaZbcdX"},  // out of range: clamped
      {{2, 2, 7}, "abYXcdZ"},   // a repeated index
  };
  for (const Case& c : cases) {
    KLEditorNotesDocument document;
    document.setEditorNotes({note(nullptr, nullptr, {}, "a"), note(nullptr, nullptr, {}, "b"),
                             note(nullptr, nullptr, {}, "c"), note(nullptr, nullptr, {}, "d")});
    document.insertEditorNotesAtIndexes(
        {note(nullptr, nullptr, {}, "X"), note(nullptr, nullptr, {}, "Y"), note(nullptr, nullptr, {}, "Z")}, c.indexes);
    EXPECT_EQ(titles(document), c.expected) << c.expected;
  }
  KLEditorNotesDocument document;
  for (const char* title : {"a", "b", "c", "d", "e", "f"}) document.appendEditorNote(note(nullptr, nullptr, {}, title));
  std::vector<QList<qsizetype>> removed;
  auto token = document.observe("editorNotes", 0, [&](const KLChange& change) { removed.push_back(change.indexes); });
  document.removeEditorNotesAtIndexes({5, 0, 3, 3, 9, -1});
  EXPECT_EQ(titles(document), "bce");
  EXPECT_EQ(removed, (std::vector<QList<qsizetype>>{{0, 3, 5}}));
}

TEST_F(KLEditorNotesDocumentTest, ExportWritesUtf8WithoutAByteOrderMark) {
  KLEditorNotesDocument document;
  document.setEditorNotes({note("01:00:00:00", "01:00:01:00", QStringLiteral("Caf\u00e9"))});
  const QByteArray text = document.tabDelimitedText(document.notesInAllNotesOrder(), true, {}).toUtf8();
  ASSERT_TRUE(KLDocument::writeFileAtomically(path("out.txt"), text, nullptr));
  QFile file(path("out.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\"#\""));
  EXPECT_TRUE(bytes.endsWith("\n"));
  EXPECT_FALSE(bytes.contains('\r'));
  EXPECT_TRUE(bytes.contains("Caf\xc3\xa9"));
  KLError error;
  EXPECT_FALSE(KLDocument::writeFileAtomically(path("no/such/dir/out.txt"), text, &error));
  EXPECT_EQ(error.code, -4);
}

TEST_F(KLEditorNotesDocumentTest, ExportSettingsAreRegistered) {
  KLEditorNotesDocument document;
  EXPECT_TRUE(KLDocument::exportExcelFormattedText());
  EXPECT_EQ(KLDocument::exportScope(), KLItemScopeShown);
  KLUserDefaults::standardUserDefaults().setObject(false, u"KLExportShownNotesOnly");
  EXPECT_EQ(KLDocument::exportScope(), KLItemScopeAll);
  KLUserDefaults::standardUserDefaults().removeObjectForKey(u"KLExportShownNotesOnly");
}

}  // namespace

// The review movie is found again when the document and its movie move
// together (by the relative path) and when the document moves alone (by
// the absolute one); plistlib reads both keys, and a path that is not a
// local file is never taken.
TEST_F(KLEditorNotesDocumentTest, TheReviewMovieIsFoundWhereverTheDocumentGoes) {
  KL_REQUIRE_PYTHON3();
  const auto makeFile = [](const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile movie(file);
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
  };
  const QString movie = path("job/Review/cut v2.mov");
  makeFile(movie);
  QDir().mkpath(path("job/Notes"));
  KLEditorNotesDocument document;
  KLUndoManager& undo = document.editing().undoManager();
  document.setReviewMoviePath(movie);
  undo.endEventGroup();
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Review Movie");
  ASSERT_TRUE(document.writeToFile(path("job/Notes/reel 1.klnotes"), {}, nullptr));
  const QString json = python(QStringLiteral("import plistlib, sys, json\n"
                                             "with open(sys.argv[1], 'rb') as f: "
                                             "print(json.dumps(plistlib.load(f)['ReviewMovie'], sort_keys=True))\n"),
                              {path("job/Notes/reel 1.klnotes")})
                           .trimmed();
  EXPECT_EQ(json, QStringLiteral("{\"AbsolutePath\": \"%1\", \"RelativePath\": \"../Review/cut v2.mov\"}").arg(movie));

  const auto opened = [](const QString& file) {
    KLEditorNotesDocument read;
    KLError error;
    EXPECT_TRUE(read.readFromFile(file, {}, &error)) << error.description.toStdString();
    return read.reviewMoviePath();
  };
  EXPECT_EQ(opened(path("job/Notes/reel 1.klnotes")), movie);
  // Moved together: the copy beside the moved notes is the one found.
  makeFile(path("moved/Review/cut v2.mov"));
  QDir().mkpath(path("moved/Notes"));
  ASSERT_TRUE(QFile::copy(path("job/Notes/reel 1.klnotes"), path("moved/Notes/reel 1.klnotes")));
  EXPECT_EQ(opened(path("moved/Notes/reel 1.klnotes")), path("moved/Review/cut v2.mov"));
  // Moved alone: the movie where it was.
  ASSERT_TRUE(QFile::copy(path("job/Notes/reel 1.klnotes"), path("alone.klnotes")));
  EXPECT_EQ(opened(path("alone.klnotes")), movie);
  // Gone from both: the path beside the document, for the window to name.
  QFile::remove(movie);
  EXPECT_EQ(opened(path("alone.klnotes")), QDir::cleanPath(folder.path() + "/../Review/cut v2.mov"));

  // A file from elsewhere that names a URL: nothing is taken but local paths.
  python(QStringLiteral("import plistlib, sys\n"
                        "doc = {'TimecodeRate': 25, 'EditorNotes': [],\n"
                        "       'ReviewMovie': {'AbsolutePath': 'https://example.com/cut.mov'}}\n"
                        "with open(sys.argv[1], 'wb') as f: plistlib.dump(doc, f)\n"
                        "doc['ReviewMovie'] = {'RelativePath': 7}\n"
                        "with open(sys.argv[2], 'wb') as f: plistlib.dump(doc, f)\n"),
         {path("url.klnotes"), path("bad.klnotes")});
  EXPECT_EQ(opened(path("url.klnotes")), QString());
  KLEditorNotesDocument unchanged;
  unchanged.setReviewMoviePath(movie);
  KLError error;
  EXPECT_FALSE(unchanged.readFromFile(path("bad.klnotes"), {}, &error));
  EXPECT_TRUE(error.description.contains("\"RelativePath\" of \"ReviewMovie\" is "))
      << error.description.toStdString();
  EXPECT_EQ(unchanged.reviewMoviePath(), movie);

  // Undo takes the movie away again.
  undo.undo();
  EXPECT_EQ(document.reviewMoviePath(), QString());
}

// The start the user gives the movie is kept in the file beside the movie's
// path, in the native format; a native format change relabels it with the
// program start, and undo puts it back.
TEST_F(KLEditorNotesDocumentTest, TheMoviesChosenStartIsKeptAndRelabelled) {
  KL_REQUIRE_PYTHON3();
  const KLTimecode df = KLTimecode::timecodeWithHour(1, 0, 0, 0, 30, true, true);
  KLEditorNotesDocument document;
  document.setProgramStartTC(df);
  KLUndoManager& undo = document.editing().undoManager();
  document.setReviewMoviePath(path("cut.mov"));
  undo.endEventGroup();
  document.setReviewMovieStartTC(*KLTimecode::timecodeWithString(std::string_view("00:59:50;04"), 30, true, true));
  undo.endEventGroup();
  EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Movie Start");
  ASSERT_TRUE(document.writeToFile(path("start.klnotes"), {}, nullptr));
  EXPECT_EQ(python(QStringLiteral("import plistlib, sys\n"
                                  "with open(sys.argv[1], 'rb') as f: print(plistlib.load(f)['ReviewMovie']['StartTimecode'])\n"),
                   {path("start.klnotes")})
                .trimmed(),
            "00:59:50;04");
  KLEditorNotesDocument read;
  KLError error;
  ASSERT_TRUE(read.readFromFile(path("start.klnotes"), {}, &error)) << error.description.toStdString();
  ASSERT_TRUE(read.reviewMovieStartTC());
  EXPECT_EQ(read.reviewMovieStartTC()->stringValue(), "00:59:50;04");
  EXPECT_TRUE(read.reviewMovieStartTC()->dropFrame());

  // 29.97 NDF: the digits stay, written with colons.
  document.editing().changeNativeFormat(KLTimecodeFormat{30, true, false});
  undo.endEventGroup();
  ASSERT_TRUE(document.reviewMovieStartTC());
  EXPECT_EQ(document.reviewMovieStartTC()->stringValue(), "00:59:50:04");
  undo.undo();
  EXPECT_EQ(document.reviewMovieStartTC()->stringValue(), "00:59:50;04");
  undo.undo();
  EXPECT_FALSE(document.reviewMovieStartTC());

  // A start that is not a timecode is refused, and named.
  python(QStringLiteral("import plistlib, sys\n"
                        "doc = {'TimecodeRate': 25, 'EditorNotes': [],\n"
                        "       'ReviewMovie': {'AbsolutePath': '/tmp/cut.mov', 'StartTimecode': 'soon'}}\n"
                        "with open(sys.argv[1], 'wb') as f: plistlib.dump(doc, f)\n"),
         {path("badstart.klnotes")});
  EXPECT_FALSE(read.readFromFile(path("badstart.klnotes"), {}, &error));
  EXPECT_TRUE(error.description.contains("\"StartTimecode\" of \"ReviewMovie\" is not a timecode: \"soon\""))
      << error.description.toStdString();
  EXPECT_EQ(read.reviewMovieStartTC()->stringValue(), "00:59:50;04");
}
