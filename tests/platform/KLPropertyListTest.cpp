/*
 * Checks that property lists survive writing and reading with their values, types and key order,
 * and that bad input is refused with a message naming the problem. One sample dictionary feeds the
 * round trip through a file and the exchange with python3's plistlib, and difference() reports
 * where two results part. Other tests read XML held in memory, either whole or through a streamed
 * list whose handlers receive the elements one by one. The last test fails several writes on
 * purpose and then reads the earlier file again.
 */
#include "platform/KLPropertyList.h"

#include "KLTestPrinters.h"
#include "KLTestResources.h"

#include <QFile>
#include <QPointF>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a fresh dictionary on each call, so a test may change its copy and still compare with an
// unchanged sample(). The values cover nesting, empty containers, markup characters and text
// beyond ASCII.
KLPropertyListDictionary sample() {
  KLPropertyListDictionary inner;
  inner.insert("tcIn", "01:00:00:00");
  inner.insert("empty", "");
  inner.insert("withCR", "line one\r\nline two\rend");
  inner.insert("markup", "<b> & \"quotes\" 'apostrophes' ]]>");
  KLPropertyListDictionary root;
  root.insert("ProgramName", QStringLiteral("Caf\u00e9 \u6f22\u5b57 \U0001F3AC"));
  root.insert("TimecodeRate", qint64(24));
  // This is -(2^53 + 1), which a double cannot hold: a reader going through floating point would
  // return -9007199254740992.
  root.insert("Negative", qint64(-9007199254740993));
  root.insert("Ratio", 0.1);
  root.insert("Yes", true);
  root.insert("No", false);
  // The length is given because the first byte is NUL, where a plain C string would end: three
  // escaped bytes and the seven of " binary" make 10.
  root.insert("Bytes", QByteArray("\x00\x01\xff binary", 10));
  root.insert("When", QDateTime(QDate(2026, 12, 15), QTime(11, 30, 5), Qt::UTC));
  root.insert("EditorNotes", QVariantList{QVariant::fromValue(inner), QVariantList{}, QVariantList{"a", qint64(1)}});
  root.insert("EmptyDict", QVariant::fromValue(KLPropertyListDictionary()));
  // Inserted last but first in alphabetical order, so a writer or reader that sorts keys fails the
  // order checks.
  root.insert("AKeyAfterTheOthers", "order is kept");
  return root;
}

// The first key path at which two values differ, for readable failures.
std::string difference(const QVariant& a, const QVariant& b, const QString& path = "root") {
  // Types are compared before values because QVariant's equality converts between numbers: an
  // integer 1 and a real 1.0 would pass as equal.
  if (a.metaType() != b.metaType())
    return path.toStdString() + ": " + a.metaType().name() + " vs " + b.metaType().name();
  if (a.metaType() == QMetaType::fromType<KLPropertyListDictionary>()) {
    const auto da = a.value<KLPropertyListDictionary>(), db = b.value<KLPropertyListDictionary>();
    if (da.keys() != db.keys()) return path.toStdString() + ": keys differ";
    // Each level adds its part to the path, so a mismatch deep in the sample reads as
    // root.EditorNotes[0].withCR. An empty result means no difference, and the first one found
    // ends the search.
    for (const QString& key : da.keys())
      if (auto d = difference(da.value(key), db.value(key), path + "." + key); !d.empty()) return d;
    return {};
  }
  if (a.metaType() == QMetaType::fromType<QVariantList>()) {
    const auto la = a.toList(), lb = b.toList();
    if (la.size() != lb.size()) return path.toStdString() + ": sizes differ";
    for (qsizetype i = 0; i < la.size(); ++i)
      if (auto d = difference(la[i], lb[i], path + QString("[%1]").arg(i)); !d.empty()) return d;
    return {};
  }
  if (a != b) return path.toStdString() + ": " + a.toString().toStdString() + " vs " + b.toString().toStdString();
  return {};
}

TEST(KLPropertyList, RoundTripKeepsValuesAndOrder) {
  QTemporaryDir folder;
  const QString path = folder.filePath("a.klnotes");
  QString error;
  ASSERT_TRUE(KLPropertyList::writeFile(sample(), path, &error)) << error.toStdString();
  const auto read = KLPropertyList::readFile(path, &error);
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->keys(), sample().keys());
  EXPECT_TRUE(*read == sample());
  const auto notes = read->value("EditorNotes").toList();
  EXPECT_EQ(notes[0].value<KLPropertyListDictionary>().value("withCR").toString(), "line one\r\nline two\rend");
  // Carriage returns are written as character references, so no XML reader
  // can fold them into line feeds.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // Both forms in the sample are covered: the \r of "\r\n" becomes a reference before the kept
  // line feed, and the lone \r becomes a reference by itself.
  EXPECT_TRUE(text.contains("line one&#13;\nline two&#13;end"));
  EXPECT_FALSE(text.contains('\r'));
}

// python3's plistlib reads what we write, and writes it back as XML and as
// binary; both read back to the same values.
TEST(KLPropertyList, PythonPlistlibReadsWhatWeWrite) {
  KL_REQUIRE_PYTHON3();
  QTemporaryDir folder;
  const QString ours = folder.filePath("ours.plist");
  QString error;
  ASSERT_TRUE(KLPropertyList::writeFile(sample(), ours, &error));
  // The doubled backslashes reach Python as escapes, so it builds the expected texts itself
  // instead of receiving them from C++. sort_keys=False matters because plistlib sorts keys by
  // default, and the order is compared afterwards.
  const QString script = QStringLiteral(
      "import plistlib, sys\n"
      "with open(sys.argv[1], 'rb') as f: value = plistlib.load(f)\n"
      "assert value['withCR' if False else 'EditorNotes'][0]['withCR'] == 'line one\\r\\nline two\\rend'\n"
      "assert value['ProgramName'] == 'Caf\\u00e9 \\u6f22\\u5b57 \\U0001F3AC'\n"
      "assert value['Negative'] == -9007199254740993 and value['Ratio'] == 0.1\n"
      "with open(sys.argv[2], 'wb') as f: plistlib.dump(value, f, fmt=plistlib.FMT_XML, sort_keys=False)\n"
      "with open(sys.argv[3], 'wb') as f: plistlib.dump(value, f, fmt=plistlib.FMT_BINARY, sort_keys=False)\n");
  QProcess python;
  python.start("python3", {"-c", script, ours, folder.filePath("theirs.xml"), folder.filePath("theirs.bin")});
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  // plistlib writes carriage returns as they are, and XML readers (its own
  // too) fold raw line ends into line feeds: its XML keeps everything but them.
  KLPropertyListDictionary folded = sample();
  // These are copies, so the changed dictionary has to go back into the list and the list back
  // into folded. Replacing a key must also keep its position, as key order is compared. Folding
  // turns "\r\n" into one line feed and a lone "\r" into another.
  QVariantList notes = folded.value("EditorNotes").toList();
  auto first = notes[0].value<KLPropertyListDictionary>();
  first.insert("withCR", "line one\nline two\nend");
  notes[0] = QVariant::fromValue(first);
  folded.insert("EditorNotes", notes);
  // The binary file must match the sample exactly, while the XML file is held against the folded
  // copy.
  for (const auto& [name, expected] : {std::pair{"theirs.bin", sample()}, std::pair{"theirs.xml", folded}}) {
    const auto read = KLPropertyList::readFile(folder.filePath(name), &error);
    ASSERT_TRUE(read) << name << ": " << error.toStdString();
    EXPECT_EQ(difference(QVariant::fromValue(*read), QVariant::fromValue(expected)), "") << name;
    EXPECT_TRUE(*read == expected) << name;
  }
}

TEST(KLPropertyList, EncodingsAndSpecialReals) {
  const QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist version=\"1.0\"><dict>"
      "<key>Name</key><string>\u00e9t\u00e9</string><key>Inf</key><real>inf</real><key>Hex</key><integer>0x1F</integer>"
      "</dict></plist>\n");
  QByteArray utf16("\xff\xfe");
  // The two bytes put in first mark little-endian UTF-16. size() counts 16-bit units, so it is
  // doubled to get bytes.
  utf16.append(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
  QString error;
  const auto fromUtf16 = KLPropertyList::readData(utf16, &error);
  ASSERT_TRUE(fromUtf16) << error.toStdString();
  EXPECT_EQ(fromUtf16->value("Name").toString(), QStringLiteral("\u00e9t\u00e9"));
  EXPECT_TRUE(std::isinf(fromUtf16->value("Inf").toDouble()));
  // Hexadecimal text is accepted for integers: 0x1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(fromUtf16->value("Hex").toLongLong(), 31);

  const QByteArray withBom = "\xef\xbb\xbf<plist version=\"1.0\"><dict><key>A</key><string>b</string></dict></plist>";
  const auto fromBom = KLPropertyList::readData(withBom, &error);
  ASSERT_TRUE(fromBom) << error.toStdString();
  EXPECT_EQ(fromBom->value("A").toString(), "b");
}

TEST(KLPropertyList, RefusedInputsSayWhatAndWhere) {
  struct Case {
    QByteArray data;
    const char* expected;  // part of the error
  };
  QByteArray deep = "<plist><dict><key>a</key>";
  // The 300 arrays are left open, yet the expected error is about nesting: the limit of 256 must
  // stop the reader before it meets the end of the input.
  for (int i = 0; i < 300; ++i) deep += "<array>";
  // Expanded, b would be five times the ten letters of a, just 50 characters. The refusal is aimed
  // at the declaration itself, so it does not depend on how large the result would grow.
  const QByteArray laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;\">\n]>\n"
      "<plist><dict><key>k</key><string>&b;</string></dict></plist>";
  // Expanding this entity would pull a local file into the value, so its declaration has to be
  // refused as well.
  const QByteArray external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
      "<plist><dict><key>k</key><string>&x;</string></dict></plist>";
  const std::vector<Case> cases = {
      {"", "the file is empty"},
      {"<plist><dict><key>a</key><string>b</string>", "line 1: unexpected end of file"},
      {"<plist><dict>\n<key>a</key>\n<string>b</strin></dict></plist>", "line 3:"},
      {"<plist><array><string>x</string></array></plist>", "the root is an array, not a dictionary"},
      {"<plist><dict><key>a</key></dict></plist>", "the key \"a\" has no value"},
      {"<plist><dict><string>b</string></dict></plist>", "<string> where a <key> was expected"},
      {"<plist><dict/><dict/></plist>", "more than one value at the root"},
      {"<plist><dict><key>a</key><integer>1.5</integer></dict></plist>", "\"1.5\" is not an integer"},
      {"<plist><dict><key>a</key><blob/></dict></plist>", "unknown element <blob>"},
      {"<plist><dict><key>a</key><data>!!!</data></dict></plist>", "not base64"},
      {"<plist><dict><key>a</key><string>&undefined;</string></dict></plist>", "undefined"},
      {deep, "nested more than 256 levels"},
      {laughs, "entity declarations are not allowed"},
      {external, "entity declarations are not allowed"},
      {"bplist00garbage", "binary property list"},
      {"not xml at all", "line 1:"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a message left by one case cannot satisfy the next.
    QString error;
    EXPECT_FALSE(KLPropertyList::readData(c.data, &error)) << c.data.left(60).toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected), Qt::CaseInsensitive))
        << "expected \"" << c.expected << "\" in \"" << error.toStdString() << "\"";
  }
  QString error;
  EXPECT_FALSE(KLPropertyList::readFile("/nonexistent/file.klnotes", &error));
  EXPECT_FALSE(error.isEmpty());
}

// A streamed list hands over each element as it is read: records of texts
// as texts when the handler takes them, anything else as a value, and a
// record that turns out not to be texts only as the same value it would
// have been. Mistakes inside an element read as they do elsewhere.
// Empty containers keep no room reserved for entries they never had: two
// hundred thousand of them read as the values they are.
TEST(KLPropertyList, EmptyContainersKeepNoReservedRoom) {
  QString error;
  const QByteArray file = "<plist><dict><key>A</key><array>" + QByteArray("<dict/>").repeated(200000) + "</array></dict></plist>";
  const auto read = KLPropertyList::readData(file, &error);
  ASSERT_TRUE(read) << error.toStdString();
  const QVariantList list = read->value("A").toList();
  ASSERT_EQ(list.size(), 200000);
  // Reserving even a few entries for each empty dictionary would multiply by 200,000, so the
  // capacity must be zero and not merely the size.
  EXPECT_EQ(list.back().value<KLPropertyListDictionary>().entries().capacity(), 0);
}

TEST(KLPropertyList, StreamedListsHandOverTextRecordsAndValues) {
  const QByteArray data =
      "<plist><dict><key>Before</key><string>x</string><key>List</key><array>"
      "<dict><key>a</key><string>1</string><key>b</key><string>caf\xc3\xa9</string><key>a</key><string>2</string></dict>"
      "<dict/>"
      "<dict><key>a</key><string>3</string><key>n</key><integer>7</integer><key>c</key><string></string></dict>"
      "<dict><key>a</key><string>4</string><key>d</key><dict><key>e</key><string>5</string></dict></dict>"
      "<string>plain</string>"
      "</array><key>After</key><integer>1</integer></dict></plist>";
  QStringList told;
  KLPropertyList::StreamedList streamed{
      "List",
      [&](const QVariant& element, qsizetype index, QString*) {
        // For the plain string this conversion gives an empty dictionary, so parts stays empty and
        // the label below uses the element's own text.
        const auto dictionary = element.value<KLPropertyListDictionary>();
        QStringList parts;
        for (const auto& [key, value] : dictionary.entries()) parts.append(key + "=" + KLPropertyList::kindOfValue(value));
        told.append(QStringLiteral("%1 value %2").arg(index).arg(element.metaType() == QMetaType::fromType<QString>()
                                                                      ? element.toString()
                                                                      : parts.join(',')));
        return true;
      },
      [&](const KLPropertyListTextRecord& record, qsizetype index, QString*) {
        QStringList parts;
        for (const auto& field : record.fields())
          parts.append(QString::fromUtf8(field.key) + "=" + QString::fromUtf8(field.value));
        // For a repeated key, fields() lists each occurrence in file order while value() returns
        // the last one. The first record therefore shows a=1 and a=2 but ends in a:2, and the
        // empty record falls back to "-".
        told.append(QStringLiteral("%1 texts %2 a:%3").arg(index).arg(parts.join(','),
                                                                    QString::fromUtf8(record.value("a").value_or("-"))));
        return true;
      }};
  QString error;
  const auto root = KLPropertyList::readData(data, &error, &streamed);
  ASSERT_TRUE(root) << error.toStdString();
  // Both handlers share one index, counted over the whole list. Record 2 starts with a text but
  // holds an integer, so it arrives as a value with the earlier field a still in it; the nested
  // dictionary in record 3 has the same effect.
  EXPECT_EQ(told, (QStringList{"0 texts a=1,b=café,a=2 a:2", "1 texts  a:-", "2 value a=a string,n=an integer,c=a string",
                               "3 value a=a string,d=a dictionary", "4 value plain"}));
  // Elements handed to a handler are not stored as well, so the list stays empty, and reading goes
  // on to the keys behind it.
  EXPECT_TRUE(root->value("List").toList().isEmpty());
  EXPECT_EQ(root->value("After").toLongLong(), 1);

  // A handler's refusal stops the reading with its words; mistakes inside a
  // record read as anywhere else.
  streamed.textRecord = [](const KLPropertyListTextRecord&, qsizetype index, QString* refusal) {
    *refusal = QStringLiteral("record %1 refused").arg(index);
    return index < 1;
  };
  EXPECT_FALSE(KLPropertyList::readData(data, &error, &streamed));
  EXPECT_EQ(error, "record 1 refused");
  // Each mistake sits in record 0, which the handler set above would accept, so the expected
  // message has to come from the reader.
  for (const auto& [text, expected] : std::vector<std::pair<QByteArray, QString>>{
           {"<plist><dict><key>List</key><array><dict><key>a</key></dict></array></dict></plist>", "the key \"a\" has no value"},
           {"<plist><dict><key>List</key><array><dict><string>b</string></dict></array></dict></plist>",
            "<string> where a <key> was expected"},
           {"<plist><dict><key>List</key><array><dict><key>a</key><key>b</key></dict></array></dict></plist>",
            "a <key> where a value was expected"},
       }) {
    EXPECT_FALSE(KLPropertyList::readData(text, &error, &streamed));
    EXPECT_TRUE(error.contains(expected)) << error.toStdString();
  }
}

TEST(KLPropertyList, WritingRefusesWhatXmlCannotHoldAndKeepsTheOldFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath("keep.klnotes");
  QString error;
  KLPropertyListDictionary good;
  good.insert("ProgramName", "kept");
  ASSERT_TRUE(KLPropertyList::writeFile(good, path, &error));

  // XML 1.0 allows none of these: a control character, the non-character U+FFFE, and a high
  // surrogate followed by "x" instead of its other half.
  for (const QString& bad : {QStringLiteral("bell \u0007"), QString(QChar(0xFFFE)), QString(QChar(0xD800)) + "x"}) {
    KLPropertyListDictionary note;
    note.insert("title", bad);
    KLPropertyListDictionary root;
    root.insert("EditorNotes", QVariantList{QVariant::fromValue(note)});
    EXPECT_FALSE(KLPropertyList::writeFile(root, path, &error));
    // The message gives the path to the bad value, with the list position in brackets as a step of
    // its own.
    EXPECT_TRUE(error.contains("\"EditorNotes.[0].title\"")) << error.toStdString();
    EXPECT_TRUE(error.contains("cannot be saved")) << error.toStdString();
  }
  KLPropertyListDictionary odd;
  // A QPointF is a valid QVariant but has no property list type, so the writer must name the key
  // and refuse.
  odd.insert("Point", QPointF(1, 2));
  EXPECT_FALSE(KLPropertyList::writeFile(odd, path, &error));
  EXPECT_TRUE(error.contains("\"Point\"")) << error.toStdString();
  EXPECT_FALSE(KLPropertyList::writeFile(good, folder.filePath("missing/dir/x.klnotes"), &error));

  // Four failed writes were aimed at this path; the file must still hold what the first,
  // successful one put there.
  const auto read = KLPropertyList::readFile(path, &error);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value("ProgramName").toString(), "kept");
}

}  // namespace
