/*
 * Writes a property list dictionary as XML, either into a byte array or through a size-limited
 * file that is committed only after the whole text has been written. One recursive walk over
 * dictionaries, arrays and scalars appends to a shared buffer, which is emptied into the device,
 * if there is one, as it fills. Beside the buffer the walk keeps the path of keys and positions it
 * is at, so that an error can name the value that could not be saved. A failure at any level
 * returns false up to the entry point, which passes the message on.
 */
#include "KLPropertyListWriter.h"

#include "KLVariant.h"

#include "KLAtomicFile.h"
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Meant for a single write(): neither the buffer nor the path is cleared at the start. The device
// is borrowed and must stay open until write() returns.
class XmlWriter {
 public:
  // With a device, the text goes out in blocks as it is made; without one it
  // collects in out_.
  explicit XmlWriter(QIODevice* device = nullptr) : device_(device) {}

  bool write(const KLPropertyListDictionary& root) {
    out_.reserve(device_ ? kBlock + 4096 : 1 << 16);
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (!writeDictionary(root, 0)) return false;
    out_ += "</plist>\n";
    return flush();
  }
  QByteArray out_;
  QString error;

 private:
  // Where the writer is, for error messages: keys and array positions.
  struct Step {
    // Points at the dictionary's own key and is not owned; it is null for an array position, and
    // only then does `index` count.
    const QString* key;
    qsizetype index;
  };

  static constexpr qsizetype kBlock = 1 << 20;

  // Does nothing without a device, so the text stays in out_ for the caller to take. A short write
  // counts as a failure too. resize(0) empties the buffer but keeps its memory for the next block.
  bool flush() {
    if (!device_ || out_.isEmpty()) return true;
    if (device_->write(out_) != out_.size()) {
      error = device_->errorString();
      return false;
    }
    out_.resize(0);
    return true;
  }

  void indent(int level) { out_.append(level, '\t'); }

  bool writeDictionary(const KLPropertyListDictionary& dictionary, int level) {
    indent(level);
    if (dictionary.isEmpty()) {
      out_ += "<dict/>\n";
      return true;
    }
    out_ += "<dict>\n";
    for (const auto& [key, value] : dictionary.entries()) {
      path_.push_back({&key, -1});
      indent(level + 1);
      out_ += "<key>";
      if (!writeText(key)) return false;
      out_ += "</key>\n";
      if (!writeValue(value, level + 1)) return false;
      path_.pop_back();
      // Checked after each dictionary entry, at all levels. Arrays do not check for themselves, so
      // a long array of scalars is collected whole before it goes out; the buffer can therefore
      // grow past kBlock.
      if (out_.size() > kBlock && !flush()) return false;
    }
    indent(level);
    out_ += "</dict>\n";
    return true;
  }

  bool writeValue(const QVariant& value, int level) {
    // Must come before indent(), because writeDictionary() indents its own first line.
    if (value.metaType() == QMetaType::fromType<KLPropertyListDictionary>())
      return writeDictionary(*static_cast<const KLPropertyListDictionary*>(value.constData()), level);
    indent(level);
    if (value.metaType() == QMetaType::fromType<QVariantList>() || value.metaType() == QMetaType::fromType<QStringList>()) {
      const QVariantList converted = value.metaType() == QMetaType::fromType<QStringList>() ? value.toList() : QVariantList();
      // A QVariantList is used in place, without a copy; a QStringList is read from `converted`,
      // which has to live as long as `list`. The type test keeps an empty QStringList from being
      // cast to the wrong type.
      const QVariantList& list = converted.isEmpty() && value.metaType() == QMetaType::fromType<QVariantList>()
                                     ? *static_cast<const QVariantList*>(value.constData())
                                     : converted;
      if (list.isEmpty()) {
        out_ += "<array/>\n";
        return true;
      }
      out_ += "<array>\n";
      for (qsizetype i = 0; i < list.size(); ++i) {
        path_.push_back({nullptr, i});
        if (!writeValue(list[i], level + 1)) return false;
        path_.pop_back();
      }
      indent(level);
      out_ += "</array>\n";
      return true;
    }
    switch (value.metaType().id()) {
      case QMetaType::QString:
        out_ += "<string>";
        if (!writeText(*static_cast<const QString*>(value.constData()))) return false;
        out_ += "</string>\n";
        return true;
      case QMetaType::Bool:
        out_ += value.toBool() ? "<true/>\n" : "<false/>\n";
        return true;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::SChar:
      case QMetaType::UChar:
        out_ += "<integer>";
        out_ += QByteArray::number(value.toLongLong());
        out_ += "</integer>\n";
        return true;
      // Separate from the signed types, since toLongLong() cannot hold values from 2^63 upwards.
      case QMetaType::ULong:
      case QMetaType::ULongLong:
        out_ += "<integer>";
        out_ += QByteArray::number(value.toULongLong());
        out_ += "</integer>\n";
        return true;
      case QMetaType::Double:
      case QMetaType::Float: {
        const double real = value.toDouble();
        out_ += "<real>";
        if (std::isnan(real)) {
          out_ += "nan";
        } else if (std::isinf(real)) {
          out_ += real > 0 ? "inf" : "-inf";
        } else {
          // 17 significant digits are enough for any double to be read back unchanged; 0.1 becomes
          // 0.10000000000000001.
          out_ += QByteArray::number(real, 'g', 17);
        }
        out_ += "</real>\n";
        return true;
      }
      case QMetaType::QByteArray:
        out_ += "<data>";
        out_ += value.toByteArray().toBase64();
        out_ += "</data>\n";
        return true;
      case QMetaType::QDateTime: {
        // Years 1 to 9999: what ISO 8601 text, and so the readers, take.
        const QDateTime date = value.toDateTime().toUTC();
        if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999) {
          error = QStringLiteral("the date of %1 cannot be saved (it is not between the years 1 and 9999)").arg(pathText());
          return false;
        }
        out_ += "<date>";
        // The date is in UTC by now, so the text ends in Z, as in 2001-01-01T00:00:00Z. Fractions
        // of a second are dropped.
        out_ += date.toString(Qt::ISODate).toUtf8();
        out_ += "</date>\n";
        return true;
      }
      default:
        error = QStringLiteral("the value of %1 is of a type a property list cannot hold (%2)")
                    .arg(pathText(), QLatin1String(value.metaType().name() ? value.metaType().name() : "none"));
        return false;
    }
  }

  // Escapes and encodes as UTF-8 straight into the output.
  bool writeText(const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
      const char16_t c = units[i];
      if (c < 0x80) {
        switch (c) {
          case u'&': out_ += "&amp;"; continue;
          case u'<': out_ += "&lt;"; continue;
          case u'>': out_ += "&gt;"; continue;
          // XML parsers turn a bare carriage return into a line feed, so it is written as a
          // reference to survive reading.
          case u'\r': out_ += "&#13;"; continue;
          default: break;
        }
        if (c < 0x20 && c != u'\t' && c != u'\n') return refuse(c);
        out_ += static_cast<char>(c);
      } else if (c < 0x800) {
        out_ += static_cast<char>(0xC0 | (c >> 6));
        out_ += static_cast<char>(0x80 | (c & 0x3F));
      } else if (QChar::isHighSurrogate(c)) {
        if (i + 1 >= size || !QChar::isLowSurrogate(units[i + 1])) return refuse(c);
        // Joins the two halves and steps over the second. D83D DE00 is U+1F600 and becomes F0 9F
        // 98 80; encoding the halves one by one would give invalid UTF-8.
        const char32_t code = QChar::surrogateToUcs4(c, units[++i]);
        out_ += static_cast<char>(0xF0 | (code >> 18));
        out_ += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out_ += static_cast<char>(0x80 | (code & 0x3F));
      } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
        return refuse(c);
      } else {
        out_ += static_cast<char>(0xE0 | (c >> 12));
        out_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out_ += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return true;
  }

  bool refuse(char16_t c) {
    error = QStringLiteral("the text of %1 contains a character that cannot be saved (U+%2)")
                .arg(pathText())
                .arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
    return false;
  }

  // Key "a", position 2 and key "b" give "a.[2].b". It must be called before the failing methods
  // return, while the keys in path_ are still valid.
  QString pathText() const {
    if (path_.empty()) return QStringLiteral("the root");
    QStringList parts;
    for (const Step& step : path_) parts.append(step.key ? *step.key : QStringLiteral("[%1]").arg(step.index));
    return QStringLiteral("\"%1\"").arg(parts.join(QLatin1Char('.')));
  }

  QIODevice* device_;
  std::vector<Step> path_;
};

}  // namespace

std::optional<QByteArray> KLPropertyListWriter::xmlData(const KLPropertyListDictionary& root, QString* error) {
  XmlWriter writer;
  if (!writer.write(root)) {
    if (error) *error = writer.error;
    return std::nullopt;
  }
  // out_ is a member, so without std::move it would be copied into the optional.
  return std::move(writer.out_);
}

bool KLPropertyListWriter::writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error,
                                     KLAtomicFile::Mode mode) {
  KLAtomicFile file(path, mode);
  // A file the readers would refuse is never written.
  file.setMaximumSize(KLPropertyList::kMaxFileSize,
                      QStringLiteral("the document would be larger than %1 MB, more than can be opened again").arg(KLPropertyList::kMaxFileSize >> 20));
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  XmlWriter writer(&file);
  // Writing can fail on a value or on the device; flush() copies the device's message into
  // writer.error, so that one string covers both. The file is cancelled before returning, and
  // commit() is not reached.
  if (!writer.write(root)) {
    file.cancelWriting();
    if (error) *error = writer.error;
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
