/*
 * Turns the bytes of a binary property list into a dictionary of Qt values, or gives one error
 * message. Reading starts at the trailer, which yields the sizes, the offset table and the root's
 * index. From there a reference is an index, the table turns it into an offset, and the marker
 * byte at that offset selects a container or a scalar routine. Containers call back into the
 * object lookup for their elements, so reading is recursive. The routines share the table's
 * layout, a state for each object and two running totals, which must be set up before the first
 * object is read.
 */
#include "KLPropertyListBinaryReader.h"

#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr qint64 kHeaderSize = 8;
constexpr qint64 kTrailerSize = 32;

// Reference date of binary property lists: 2001-01-01 00:00:00 UTC.
const QDateTime& referenceDate() {
  static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return date;
}

// Serves one read per instance: the totals and the root's state are not reset afterwards. It keeps
// a bare pointer to the bytes, so the QByteArray must outlive it unchanged. The error string must
// exist and start empty, because fail() uses it without a null check and writes only while it is
// empty.
class Reader {
 public:
  Reader(const QByteArray& data, QString* error) : data_(reinterpret_cast<const uchar*>(data.constData())), size_(data.size()), error_(error) {}

  std::optional<KLPropertyListDictionary> read(const KLPropertyList::StreamedList* streamed) {
    if (size_ < kHeaderSize + kTrailerSize) return fail(QStringLiteral("the binary property list is too short to hold its trailer"));
    const uchar* trailer = data_ + size_ - kTrailerSize;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 tableOffset = bigEndian(trailer + 24, 8);
    // A width over 8 would not fit the 64-bit value in bigEndian(), and an offset width of 0 would
    // divide by zero below.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
      return fail(QStringLiteral("the binary property list's trailer gives impossible sizes (%1 and %2 bytes)").arg(offsetSize_).arg(refSize_));
    // The trailer's first byte, and the furthest point the offset table may reach. The test below
    // divides because count * offsetSize_ could wrap around: a table from 100 to 110 with 2-byte
    // offsets has room for 10 / 2 = 5 objects.
    const quint64 tableEnd = static_cast<quint64>(size_ - kTrailerSize);
    // Each object takes at least one byte before the table.
    if (count == 0 || count > tableEnd || tableOffset < kHeaderSize || tableOffset > tableEnd ||
        count > (tableEnd - tableOffset) / offsetSize_)
      return fail(QStringLiteral("the binary property list's offset table is out of range (%1 objects at offset %2)").arg(count).arg(tableOffset));
    if (top >= count) return fail(QStringLiteral("the binary property list's root is object %1 of %2").arg(top).arg(count));
    count_ = static_cast<qint64>(count);
    tableOffset_ = static_cast<qint64>(tableOffset);
    // A file of 1,000 bytes, for example, may expand to 1,048,576 + 2 * 1,000 = 1,050,576 values.
    const qint64 sizeAllowance = KLPropertyListBinaryReader::kExpansionPerByte * size_;
    expansionLimit_ = KLPropertyListBinaryReader::kMaxExpandedValues + sizeAllowance;
    keptLimit_ = KLPropertyList::keptBytesAllowed(size_);
    objects_.resize(static_cast<std::size_t>(count_));

    const qint64 root = static_cast<qint64>(top);
    auto rootOffset = objectOffset(root);
    if (!rootOffset) return std::nullopt;
    const uchar marker = data_[*rootOffset];
    // A root of another kind is still read, so that the error can name it. If that read fails, its
    // own message stands.
    if ((marker >> 4) != 0xD) {
      auto value = object(root, 0);
      return fail(QStringLiteral("the root is %1, not a dictionary").arg(value ? KLPropertyList::kindOfValue(*value) : QStringLiteral("not a value")));
    }
    // The root is read directly, since object() passes no streamed list on. Its slot must
    // therefore be marked here, or a reference back to the root would be followed at first instead
    // of refused as a cycle.
    objects_[static_cast<std::size_t>(root)].state = Object::Reading;
    auto value = dictionary(*rootOffset, 0, streamed);
    if (!value) return std::nullopt;
    return value->value<KLPropertyListDictionary>();
  }

 private:
  struct Object {
    // A container goes from Unread to Reading and back, so that another reference can build it
    // again. A scalar goes from Unread to Read and stays there; only then is `value` filled.
    enum State : quint8 { Unread, Reading, Read } state = Unread;
    QVariant value;
  };

  // Keeps the first message, the one closest to the cause, and ignores those of callers further
  // out. The nullopt converts to whichever optional the caller returns.
  std::nullopt_t fail(const QString& message) {
    if (error_->isEmpty()) *error_ = message;
    return std::nullopt;
  }

  // Takes at most 8 bytes; with more, the first ones would be shifted out. The bytes 01 02 give 1
  // * 256 + 2 = 258.
  static quint64 bigEndian(const uchar* bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
  }

  // The index must be below count_, as read() has checked the table for that many entries only. An
  // offset that passes lies before the table, so callers may read its marker byte without another
  // test.
  std::optional<qint64> objectOffset(qint64 index) {
    const quint64 offset = bigEndian(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
    if (offset < kHeaderSize || offset >= static_cast<quint64>(tableOffset_))
      return fail(QStringLiteral("object %1 of the binary property list lies outside its objects (offset %2)").arg(index).arg(offset));
    return static_cast<qint64>(offset);
  }

  // The `size` bytes at `offset`, if they lie before the offset table.
  bool inObjects(qint64 offset, qint64 size) const { return size >= 0 && offset <= tableOffset_ && size <= tableOffset_ - offset; }

  // The length of an object whose marker's low nibble is `nibble`: the nibble,
  // or an integer object following the marker when it is 0xF. `offset` moves
  // past the marker and the length.
  std::optional<qint64> length(uchar nibble, qint64& offset) {
    // In 5F 10 20 the nibble is F and the integer 10 20 follows, so the length is 32 and `offset`
    // ends 3 bytes on, at the first byte of content.
    ++offset;
    if (nibble != 0xF) return nibble;
    if (!inObjects(offset, 1)) return fail(QStringLiteral("a length runs past the binary property list's objects"));
    const uchar marker = data_[offset];
    if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) return fail(QStringLiteral("a length in the binary property list is not an integer"));
    const int bytes = 1 << (marker & 0xF);
    if (!inObjects(offset + 1, bytes)) return fail(QStringLiteral("a length runs past the binary property list's objects"));
    const quint64 value = bigEndian(data_ + offset + 1, bytes);
    offset += 1 + bytes;
    if (value > static_cast<quint64>(tableOffset_)) return fail(QStringLiteral("a length in the binary property list is larger than the file (%1)").arg(value));
    return static_cast<qint64>(value);
  }

  // The caller must have checked that refSize_ bytes lie at `offset`, as references() does for a
  // whole container at once.
  std::optional<qint64> reference(qint64 offset) {
    const quint64 index = bigEndian(data_ + offset, refSize_);
    if (index >= static_cast<quint64>(count_)) return fail(QStringLiteral("a reference in the binary property list points past its %1 objects (%2)").arg(count_).arg(index));
    return static_cast<qint64>(index);
  }

  // Object `index`. Scalars are converted once and then shared (strings are
  // implicitly shared); containers are built again where they are referred
  // to, which the expansion limit bounds.
  std::optional<QVariant> object(qint64 index, int depth) {
    Object& slot = objects_[static_cast<std::size_t>(index)];
    // A shared scalar is charged again at each use although nothing is converted, because the
    // limit counts values as the result shows them.
    if (slot.state == Object::Read) return expand(1) ? std::optional<QVariant>(slot.value) : std::nullopt;
    if (slot.state == Object::Reading) return fail(QStringLiteral("object %1 of the binary property list contains itself").arg(index));
    if (depth > KLPropertyList::kMaxDepth)
      return fail(QStringLiteral("the values are nested more than %1 levels deep").arg(KLPropertyList::kMaxDepth));
    auto offset = objectOffset(index);
    if (!offset) return std::nullopt;
    const uchar kind = data_[*offset] >> 4;
    if (kind == 0xA || kind == 0xD) {
      // objects_ is sized once and never moves, so `slot` stays valid.
      slot.state = Object::Reading;
      auto value = kind == 0xA ? array(*offset, depth) : dictionary(*offset, depth, nullptr);
      // Without this reset, a second reference to the same container from a sibling would be taken
      // for a cycle.
      slot.state = Object::Unread;
      return value;
    }
    if (!expand(1)) return std::nullopt;
    auto value = scalar(*offset);
    if (!value) return std::nullopt;
    slot.state = Object::Read;
    slot.value = *value;
    return value;
  }

  // The total never goes down, not even after a streamed element is handed over, so a long
  // streamed list still meets the limit.
  bool expand(qint64 values) {
    expanded_ += values;
    if (expanded_ <= expansionLimit_) return true;
    fail(QStringLiteral("the binary property list expands to more than %1 values (its objects are shared too many times)").arg(expansionLimit_));
    return false;
  }

  // Bytes of values the result keeps (an estimate); false past the limit.
  bool keep(qint64 bytes) {
    kept_ += bytes;
    if (kept_ <= keptLimit_) return true;
    fail(KLPropertyList::keptTooMuchMessage(keptLimit_));
    return false;
  }

  // The number of references of the array or dictionary at `offset`
  // (`perEntry` references each), checked to lie inside the objects;
  // `offset` moves to the first reference.
  std::optional<qint64> references(qint64& offset, int perEntry) {
    auto count = length(data_[offset] & 0xF, offset);
    if (!count) return std::nullopt;
    // The division comes first so that the product cannot overflow. A dictionary of 3 entries with
    // 2-byte references needs 3 * 2 * 2 = 12 bytes.
    if (*count > tableOffset_ / (perEntry * refSize_) || !inObjects(offset, *count * perEntry * refSize_))
      return fail(perEntry == 1 ? QStringLiteral("an array of %1 values runs past the binary property list's objects").arg(*count)
                                : QStringLiteral("a dictionary of %1 entries runs past the binary property list's objects").arg(*count));
    return count;
  }

  std::optional<QVariant> array(qint64 offset, int depth) {
    auto count = references(offset, 1);
    if (!count) return std::nullopt;
    // Charged before anything is reserved, so a refused array allocates no list. object() charges
    // the elements again as it reads them: an array of 3 scalars costs 1 + 3 here and 3 more
    // below, 7 in all.
    if (!expand(1 + *count) || !keep(KLPropertyList::kKeptContainerBytes + *count * KLPropertyList::kKeptValueBytes))
      return std::nullopt;
    QVariantList list;
    list.reserve(*count);
    for (qint64 i = 0; i < *count; ++i) {
      auto index = reference(offset + i * refSize_);
      if (!index) return std::nullopt;
      auto value = object(*index, depth + 1);
      if (!value) return std::nullopt;
      list.append(std::move(*value));
    }
    return QVariant(std::move(list));
  }

  // The key references come first in one run, then the value references in another. With 3 entries
  // and 1-byte references, entry 1 has its key at byte 1 and its value at byte 3 + 1 = 4.
  // `streamed` may be null.
  std::optional<QVariant> dictionary(qint64 offset, int depth, const KLPropertyList::StreamedList* streamed) {
    auto count = references(offset, 2);
    if (!count) return std::nullopt;
    if (!expand(1 + 2 * *count) || !keep(KLPropertyList::kKeptContainerBytes + *count * KLPropertyList::kKeptEntryBytes))
      return std::nullopt;
    KLPropertyListDictionary dictionary;
    dictionary.reserve(*count);
    for (qint64 i = 0; i < *count; ++i) {
      auto keyIndex = reference(offset + i * refSize_);
      if (!keyIndex) return std::nullopt;
      auto key = object(*keyIndex, depth + 1);
      if (!key) return std::nullopt;
      if (key->metaType() != QMetaType::fromType<QString>())
        return fail(QStringLiteral("a dictionary key is %1, not a string").arg(KLPropertyList::kindOfValue(*key)));
      const QString name = key->toString();
      if (dictionary.contains(name)) return fail(QStringLiteral("the key \"%1\" appears twice in one dictionary").arg(name));
      auto valueIndex = reference(offset + (*count + i) * refSize_);
      if (!valueIndex) return std::nullopt;
      // Elements go to the callback, and an empty list stands in for them so that the key still
      // appears in the result, even when its value was not an array.
      if (streamed && depth == 0 && name == streamed->key) {
        if (!streamElements(*valueIndex, streamed)) return std::nullopt;
        dictionary.insert(name, QVariantList());
        continue;
      }
      auto value = object(*valueIndex, depth + 1);
      if (!value) return std::nullopt;
      dictionary.insert(name, *value);
    }
    return QVariant::fromValue(std::move(dictionary));
  }

  // The elements of the streamed array, handed over one by one; any other
  // kind of value is handed over whole for the caller's own check.
  bool streamElements(qint64 index, const KLPropertyList::StreamedList* streamed) {
    auto offset = objectOffset(index);
    if (!offset) return false;
    // The index -1 tells the callback that it gets the whole value, not an element.
    if ((data_[*offset] >> 4) != 0xA) {
      auto value = object(index, 1);
      if (!value) return false;
      QString message;
      if (!streamed->element(*value, -1, &message)) return fail(message), false;
      return true;
    }
    Object& slot = objects_[static_cast<std::size_t>(index)];
    if (slot.state != Object::Unread) return fail(QStringLiteral("object %1 of the binary property list contains itself").arg(index)), false;
    // While the list is marked, an element that refers back to it is refused by object() as a
    // cycle.
    slot.state = Object::Reading;
    qint64 at = *offset;
    auto count = references(at, 1);
    if (!count) return false;
    for (qint64 i = 0; i < *count; ++i) {
      auto element = reference(at + i * refSize_);
      if (!element) return false;
      const qint64 keptBefore = kept_;
      // Depth 2 matches the path without streaming: root 0, list 1, element 2. The nesting limit
      // thus falls at the same place either way.
      auto value = object(*element, 2);
      if (!value) return false;
      QString message;
      // A callback that refuses without a message leaves the error empty, and the public read()
      // then supplies a general one. The comma drops fail()'s nullopt, as this method returns
      // bool.
      if (!streamed->element(*value, i, &message)) return fail(message), false;
      kept_ = keptBefore;  // handed over: the result does not keep it
    }
    slot.state = Object::Unread;
    return true;
  }

  std::optional<QVariant> scalar(qint64 offset) {
    const uchar marker = data_[offset];
    const uchar nibble = marker & 0xF;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08) return QVariant(false);
        if (marker == 0x09) return QVariant(true);
        return fail(QStringLiteral("a null or fill value, which documents do not hold"));
      case 0x1: {
        if (nibble > 4) return fail(QStringLiteral("an integer of %1 bytes").arg(1 << nibble));
        const int bytes = 1 << nibble;
        if (!inObjects(offset + 1, bytes)) return fail(QStringLiteral("an integer runs past the binary property list's objects"));
        const uchar* at = data_ + offset + 1;
        if (bytes == 16) {
          // A 128-bit integer: only values that fit 64 signed bits are read.
          const quint64 high = bigEndian(at, 8), low = bigEndian(at + 8, 8);
          // The high half must only repeat the low half's sign bit. Sixteen FF bytes pass and give
          // -1; 2^63, with high 0 and the top bit of low set, is refused, as the cast would turn
          // it negative.
          const bool fits = (high == 0 && low <= static_cast<quint64>(std::numeric_limits<qint64>::max())) ||
                            (high == ~quint64{0} && low > static_cast<quint64>(std::numeric_limits<qint64>::max()));
          if (!fits) return fail(QStringLiteral("an integer too large to read (more than 64 bits)"));
          return QVariant(static_cast<qint64>(low));
        }
        // Shorter integers cannot reach the sign bit: one FF byte gives 255, while eight of them
        // give -1 through the cast.
        const quint64 value = bigEndian(at, bytes);
        // 1, 2 and 4 bytes are unsigned; 8 bytes are signed (two's complement).
        return QVariant(static_cast<qint64>(value));
      }
      case 0x2: {
        if (nibble != 2 && nibble != 3) return fail(QStringLiteral("a real number of %1 bytes").arg(1 << nibble));
        const int bytes = 1 << nibble;
        if (!inObjects(offset + 1, bytes)) return fail(QStringLiteral("a real number runs past the binary property list's objects"));
        const quint64 bits = bigEndian(data_ + offset + 1, bytes);
        // memcpy reinterprets the bits without breaking the aliasing rules. Narrowing to 32 bits
        // first makes the copy take the right half on machines of either byte order.
        if (bytes == 4) {
          float value;
          const quint32 narrow = static_cast<quint32>(bits);
          std::memcpy(&value, &narrow, 4);
          return QVariant(static_cast<double>(value));
        }
        double value;
        std::memcpy(&value, &bits, 8);
        return QVariant(value);
      }
      case 0x3: {
        if (marker != 0x33 || !inObjects(offset + 1, 8)) return fail(QStringLiteral("a damaged date"));
        const quint64 bits = bigEndian(data_ + offset + 1, 8);
        double seconds;
        std::memcpy(&seconds, &bits, 8);
        // Years 1 to 9999, as the XML form writes them.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 3.0e11) return fail(QStringLiteral("a date out of range"));
        // The bound of 3.0e11 seconds, about 9,500 years, keeps the cast in range; the year test
        // below is the exact one. floor() rounds towards the past: -0.5 becomes -1, the last
        // second of 2000, where the cast alone would give 0.
        const QDateTime date = referenceDate().addSecs(static_cast<qint64>(std::floor(seconds)));
        if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999) return fail(QStringLiteral("a date out of range"));
        return QVariant(date);
      }
      case 0x4: {
        auto size = length(nibble, offset);
        if (!size) return std::nullopt;
        if (!inObjects(offset, *size)) return fail(QStringLiteral("data runs past the binary property list's objects"));
        return QVariant(QByteArray(reinterpret_cast<const char*>(data_ + offset), static_cast<qsizetype>(*size)));
      }
      case 0x5: {
        auto size = length(nibble, offset);
        if (!size) return std::nullopt;
        if (!inObjects(offset, *size)) return fail(QStringLiteral("a string runs past the binary property list's objects"));
        // Must come before fromLatin1(), which would accept such a byte as a Latin-1 character.
        for (qint64 i = 0; i < *size; ++i)
          if (data_[offset + i] >= 0x80) return fail(QStringLiteral("an ASCII string holds a byte that is not ASCII (0x%1)").arg(data_[offset + i], 2, 16, QLatin1Char('0')));
        QString text = QString::fromLatin1(reinterpret_cast<const char*>(data_ + offset), static_cast<qsizetype>(*size));
        return checkedText(std::move(text));
      }
      case 0x6: {
        auto units = length(nibble, offset);
        if (!units) return std::nullopt;
        if (*units > tableOffset_ / 2 || !inObjects(offset, *units * 2)) return fail(QStringLiteral("a string runs past the binary property list's objects"));
        QString text(static_cast<qsizetype>(*units), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        // Units are stored high byte first: 00 41 gives U+0041. The loop has to fill every unit,
        // because the string was created uninitialized.
        for (qint64 i = 0; i < *units; ++i) out[i] = static_cast<char16_t>((data_[offset + 2 * i] << 8) | data_[offset + 2 * i + 1]);
        return checkedText(std::move(text));
      }
      case 0x8: return fail(QStringLiteral("a value of a kind property lists of documents do not hold (UID)"));
      default:
        return fail(QStringLiteral("an unknown kind of value (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0')));
    }
  }

  // The text as it stands, or an error: nothing is dropped or replaced.
  std::optional<QVariant> checkedText(QString text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
      const char16_t c = units[i];
      const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
      bool bad = control || c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c);
      // A valid pair is skipped as a whole, or the next round would refuse its low half as a lone
      // surrogate. D83D DE00 passes; D83D at the end of the text does not.
      if (QChar::isHighSurrogate(c)) {
        if (i + 1 < size && QChar::isLowSurrogate(units[i + 1]))
          ++i;
        else
          bad = true;
      }
      if (bad) return fail(QStringLiteral("a string holds a character that documents cannot hold (U+%1)").arg(static_cast<int>(c), 4, 16, QLatin1Char('0')));
    }
    return QVariant(std::move(text));
  }

  const uchar* data_;
  qint64 size_;
  QString* error_;
  int offsetSize_ = 0;
  int refSize_ = 0;
  qint64 count_ = 0;
  // Also the end of the object area: the bytes of an object may not reach past it.
  qint64 tableOffset_ = 0;
  qint64 expanded_ = 0;
  qint64 expansionLimit_ = 0;
  qint64 kept_ = 0;
  qint64 keptLimit_ = 0;
  std::vector<Object> objects_;
};

}  // namespace

std::optional<KLPropertyListDictionary> KLPropertyListBinaryReader::read(const QByteArray& data, QString* error,
                                                                          const KLPropertyList::StreamedList* streamed) {
  // Gives Reader the empty, non-null string it needs; the caller's `error` may be null and is left
  // untouched on success.
  QString message;
  Reader reader(data, &message);
  auto result = reader.read(streamed);
  if (!result && error) *error = message.isEmpty() ? QStringLiteral("the binary property list is damaged") : message;
  return result;
}
