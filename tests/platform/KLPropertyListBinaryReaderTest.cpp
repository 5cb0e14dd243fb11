#include "platform/KLPropertyList.h"

#include "KLTestPrinters.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds binary property lists object by object, including ones no writer
// would make: shared references, cycles, damaged tables.
class BinaryBuilder {
 public:
  int add(QByteArray object) {
    objects_.push_back(std::move(object));
    return static_cast<int>(objects_.size()) - 1;
  }
  static QByteArray marker(int kind, qint64 count) {
    QByteArray out;
    if (count < 15) {
      out += static_cast<char>((kind << 4) | count);
    } else {
      out += static_cast<char>((kind << 4) | 0xF);
      out += static_cast<char>(0x13);
      out += bigEndian(static_cast<quint64>(count), 8);
    }
    return out;
  }
  static QByteArray bigEndian(quint64 value, int size) {
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<char>(value & 0xFF);
    return out;
  }
  int ascii(const QByteArray& text) { return add(marker(0x5, text.size()) + text); }
  int utf16(const QString& text) {
    QByteArray out = marker(0x6, text.size());
    for (QChar c : text) out += bigEndian(c.unicode(), 2);
    return add(out);
  }
  int integer(quint64 value) { return add("\x13" + bigEndian(value, 8)); }
  // References of 1 to 4 bytes (writers use the fewest that hold every
  // object's number); set before any container is added.
  void setReferenceSize(int bytes) { refSize_ = bytes; }
  int array(const std::vector<int>& refs) {
    QByteArray out = marker(0xA, static_cast<qint64>(refs.size()));
    for (int ref : refs) out += bigEndian(static_cast<quint64>(ref), refSize_);
    return add(out);
  }
  int dict(const std::vector<std::pair<int, int>>& entries) {
    QByteArray out = marker(0xD, static_cast<qint64>(entries.size()));
    for (const auto& entry : entries) out += bigEndian(static_cast<quint64>(entry.first), refSize_);
    for (const auto& entry : entries) out += bigEndian(static_cast<quint64>(entry.second), refSize_);
    return add(out);
  }
  // Replaces object `index` (to make references to objects added later).
  void set(int index, QByteArray object) { objects_[static_cast<std::size_t>(index)] = std::move(object); }

  QByteArray data(int top) const {
    QByteArray out = "bplist00";
    std::vector<quint64> offsets;
    for (const QByteArray& object : objects_) {
      offsets.push_back(static_cast<quint64>(out.size()));
      out += object;
    }
    const quint64 table = static_cast<quint64>(out.size());
    for (quint64 offset : offsets) out += bigEndian(offset, 8);
    out += QByteArray(6, '\0');
    out += static_cast<char>(8);
    out += static_cast<char>(refSize_);
    out += bigEndian(objects_.size(), 8);
    out += bigEndian(static_cast<quint64>(top), 8);
    out += bigEndian(table, 8);
    return out;
  }

 private:
  std::vector<QByteArray> objects_;
  int refSize_ = 4;
};

std::optional<KLPropertyListDictionary> read(const QByteArray& data, QString* error) {
  return KLPropertyList::readData(data, error);
}

TEST(KLPropertyListBinaryReader, ReadsSharedValuesAndStreamsTheList) {
  BinaryBuilder b;
  const int key = b.ascii("ProgramName");
  const int name = b.utf16(QStringLiteral("Caf\u00e9 \U0001F3AC"));
  const int listKey = b.ascii("EditorNotes");
  const int type = b.ascii("Gap");
  const int typeKey = b.ascii("elementType");
  const int note = b.dict({{typeKey, type}});
  const int big = b.add("\x14" + BinaryBuilder::bigEndian(~quint64{0}, 8) + BinaryBuilder::bigEndian(~quint64{0} - 4, 8));
  const int bigKey = b.ascii("Negative");
  const int list = b.array({note, note, note});
  const int root = b.dict({{key, name}, {bigKey, big}, {listKey, list}});
  QString error;
  const auto result = read(b.data(root), &error);
  ASSERT_TRUE(result) << error.toStdString();
  EXPECT_EQ(result->value("ProgramName").toString(), QStringLiteral("Caf\u00e9 \U0001F3AC"));
  EXPECT_EQ(result->value("Negative").toLongLong(), -5);
  EXPECT_EQ(result->value("EditorNotes").toList().size(), 3);

  std::vector<QString> streamedTypes;
  KLPropertyList::StreamedList streamed{"EditorNotes", [&](const QVariant& element, qsizetype index, QString*) {
                                          EXPECT_EQ(index, static_cast<qsizetype>(streamedTypes.size()));
                                          streamedTypes.push_back(element.value<KLPropertyListDictionary>().value("elementType").toString());
                                          return true;
                                        },
                                        {}};
  const auto streamedResult = KLPropertyList::readData(b.data(root), &error, &streamed);
  ASSERT_TRUE(streamedResult) << error.toStdString();
  EXPECT_TRUE(streamedResult->value("EditorNotes").toList().isEmpty());
  EXPECT_EQ(streamedTypes, (std::vector<QString>{"Gap", "Gap", "Gap"}));
}

// Every hostile or damaged file is refused with a message saying why, and
// what is refused costs little: none of these takes long or much memory.
TEST(KLPropertyListBinaryReader, RefusesHostileFilesQuickly) {
  struct Case {
    const char* what;
    QByteArray data;
    const char* expected;
  };
  std::vector<Case> cases;

  {  // Shared references doubling at each level: 2^60 values if expanded.
    BinaryBuilder b;
    int level = b.ascii("laugh");
    for (int i = 0; i < 60; ++i) level = b.array({level, level});
    const int key = b.ascii("k");
    cases.push_back({"reference bomb", b.data(b.dict({{key, level}})), "expands to more than"});
  }
  {  // The same with dictionaries, as a document reader would walk them.
    BinaryBuilder b;
    const int key = b.ascii("k");
    int level = b.ascii("laugh");
    for (int i = 0; i < 60; ++i) level = b.dict({{key, level}, {b.ascii(QByteArray::number(i)), level}});
    cases.push_back({"dictionary bomb", b.data(b.dict({{key, level}})), "expands to more than"});
  }
  {  // One small array shared a quarter of a million times: a megabyte whose
     // values, each counted where it is referred to, would take hundreds of
     // megabytes. Its containers' elements count, not only its values.
    BinaryBuilder b;
    std::vector<int> small;
    for (int i = 0; i < 16; ++i) small.push_back(b.integer(static_cast<quint64>(i)));
    const int shared = b.array(small);
    const int key = b.ascii("k");
    cases.push_back({"shared small array", b.data(b.dict({{key, b.array(std::vector<int>(250000, shared))}})),
                     "expands to more than"});
  }
  {  // One empty dictionary shared a million times: few values, but each
     // reference keeps a dictionary of its own.
    BinaryBuilder b;
    b.setReferenceSize(1);  // as writers write a file of three objects
    const int empty = b.dict({});
    const int key = b.ascii("k");
    cases.push_back({"shared empty dictionary", b.data(b.dict({{key, b.array(std::vector<int>(1000000, empty))}})),
                     "builds more than a document can hold"});
  }
  {  // 100,000 levels deep: refused before the stack runs out.
    BinaryBuilder b;
    int level = b.ascii("deep");
    for (int i = 0; i < 100000; ++i) level = b.array({level});
    const int key = b.ascii("k");
    cases.push_back({"deep nesting", b.data(b.dict({{key, level}})), "nested more than 256 levels"});
  }
  {  // An array holding itself.
    BinaryBuilder b;
    const int self = b.array({});
    b.set(self, BinaryBuilder::marker(0xA, 1) + BinaryBuilder::bigEndian(static_cast<quint64>(self), 4));
    const int key = b.ascii("k");
    cases.push_back({"cycle", b.data(b.dict({{key, self}})), "contains itself"});
  }
  {  // The root holding itself.
    BinaryBuilder b;
    const int key = b.ascii("k");
    const int root = b.dict({});
    b.set(root, BinaryBuilder::marker(0xD, 1) + BinaryBuilder::bigEndian(static_cast<quint64>(key), 4) +
                    BinaryBuilder::bigEndian(static_cast<quint64>(root), 4));
    cases.push_back({"root cycle", b.data(root), "contains itself"});
  }
  auto stringCase = [&](const char* what, auto make, const char* expected) {
    BinaryBuilder b;
    const int value = make(b);
    const int key = b.ascii("ProgramName");
    cases.push_back({what, b.data(b.dict({{key, value}})), expected});
  };
  stringCase("UTF-16 NUL", [](BinaryBuilder& b) { return b.utf16(QString(QChar(0)) + "x"); }, "U+0000");
  stringCase("ASCII NUL", [](BinaryBuilder& b) { return b.ascii(QByteArray("Program\0junk", 12)); }, "U+0000");
  stringCase("lone surrogate", [](BinaryBuilder& b) { return b.utf16(QString(QChar(0xD800)) + "x"); }, "U+d800");
  stringCase("non-character", [](BinaryBuilder& b) { return b.utf16(QString(QChar(0xFFFE))); }, "U+fffe");
  stringCase("high byte", [](BinaryBuilder& b) { return b.ascii("caf\xe9"); }, "not ASCII");
  stringCase("2^64-1", [](BinaryBuilder& b) { return b.add("\x14" + QByteArray(8, '\0') + QByteArray(8, '\xff')); }, "more than 64 bits");
  stringCase("UID", [](BinaryBuilder& b) { return b.add("\x80\x01"); }, "UID");
  stringCase("huge count", [](BinaryBuilder& b) { return b.add(BinaryBuilder::marker(0xA, qint64{1} << 40)); }, "larger than the file");
  stringCase("array past end", [](BinaryBuilder& b) { return b.add(BinaryBuilder::marker(0xA, 12) + "\0\0"); }, "runs past");
  stringCase("string past end", [](BinaryBuilder& b) { return b.add(BinaryBuilder::marker(0x6, 14) + "ab"); }, "runs past");
  stringCase("bad reference", [](BinaryBuilder& b) { return b.array({9999}); }, "points past");
  {
    BinaryBuilder b;
    const int key = b.ascii("k");  // 2 bytes at offset 8
    const int root = b.dict({{key, key}});  // 9 bytes; the offset table follows at 19
    QByteArray data = b.data(root);
    data[data.size() - 1] = '\x7f';  // the offset table's offset
    cases.push_back({"table out of range", data, "offset table is out of range"});
    QByteArray sizes = b.data(root);
    sizes[sizes.size() - 25] = '\x09';  // object references of 9 bytes
    cases.push_back({"reference size", sizes, "impossible sizes"});
    QByteArray offset = b.data(root);
    offset[19 + 2] = '\x7f';  // the key's offset
    cases.push_back({"object offset", offset, "outside its objects"});
  }
  {
    BinaryBuilder b;
    const int key = b.ascii("k");
    cases.push_back({"duplicate key", b.data(b.dict({{key, key}, {key, key}})), "appears twice"});
    cases.push_back({"array root", b.data(b.array({key})), "the root is an array"});
  }

  for (const Case& c : cases) {
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_FALSE(read(c.data, &error)) << c.what;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected), Qt::CaseInsensitive))
        << c.what << ": expected \"" << c.expected << "\" in \"" << error.toStdString() << "\"";
    EXPECT_LT(timer.elapsed(), 5000) << c.what;
  }
}

// Arrays read in linear time: a long list of notes is not slower per note
// than a short one by more than noise allows.
TEST(KLPropertyListBinaryReader, LongArraysReadInLinearTime) {
  auto build = [](int count) {
    BinaryBuilder b;
    const int key = b.ascii("title");
    std::vector<int> notes;
    for (int i = 0; i < count; ++i) notes.push_back(b.dict({{key, b.ascii("note " + QByteArray::number(i))}}));
    const int list = b.array(notes);
    const int listKey = b.ascii("EditorNotes");
    return b.data(b.dict({{listKey, list}}));
  };
  const QByteArray data = build(80000);
  QElapsedTimer timer;
  timer.start();
  QString error;
  const auto result = read(data, &error);
  ASSERT_TRUE(result) << error.toStdString();
  ASSERT_EQ(result->value("EditorNotes").toList().size(), 80000);
  EXPECT_EQ(result->value("EditorNotes").toList().last().value<KLPropertyListDictionary>().value("title").toString(), "note 79999");
  // Quadratic reading took tens of seconds here; linear takes well under one
  // even in a sanitizer build.
  EXPECT_LT(timer.elapsed(), 10000);
}

}  // namespace
