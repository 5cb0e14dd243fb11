#include "KLPropertyList.h"

#include "KLSafeXml.h"
#include "KLVariant.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// Dictionary

qsizetype KLPropertyListDictionary::find(const QString& key) const {
  if (index_) return index_->value(key, -1);
  for (qsizetype i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return i;
  return -1;
}

QVariant KLPropertyListDictionary::value(const QString& key) const {
  const qsizetype at = find(key);
  return at < 0 ? QVariant() : entries_[at].second;
}

void KLPropertyListDictionary::insert(const QString& key, const QVariant& value) {
  const qsizetype at = find(key);
  if (at >= 0) {
    entries_[at].second = value;
    return;
  }
  entries_.append({key, value});
  if (index_) {
    if (index_.use_count() > 1) index_ = std::make_shared<QHash<QString, qsizetype>>(*index_);
    index_->insert(key, entries_.size() - 1);
  } else if (entries_.size() > kIndexedSize) {
    index_ = std::make_shared<QHash<QString, qsizetype>>();
    for (qsizetype i = 0; i < entries_.size(); ++i) index_->insert(entries_[i].first, i);
  }
}

void KLPropertyListDictionary::remove(const QString& key) {
  const qsizetype at = find(key);
  if (at < 0) return;
  entries_.removeAt(at);
  if (index_) {
    index_ = std::make_shared<QHash<QString, qsizetype>>();
    for (qsizetype i = 0; i < entries_.size(); ++i) index_->insert(entries_[i].first, i);
  }
}

QStringList KLPropertyListDictionary::keys() const {
  QStringList result;
  result.reserve(entries_.size());
  for (const Entry& entry : entries_) result.append(entry.first);
  return result;
}

namespace {

// Reference date of binary property lists: 2001-01-01 00:00:00 UTC.
const QDateTime& referenceDate() {
  static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return date;
}


// XML reading, event by event.

// The elements of the format.
enum class Element : std::uint8_t { Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date, Unknown };

Element elementNamed(const char* name) {
  static const std::pair<const char*, Element> names[] = {
      {"key", Element::Key},     {"string", Element::String}, {"dict", Element::Dict},   {"array", Element::Array},
      {"integer", Element::Integer}, {"real", Element::Real}, {"true", Element::True},   {"false", Element::False},
      {"data", Element::Data},   {"date", Element::Date},     {"plist", Element::Plist}};
  for (const auto& [text, element] : names)
    if (std::strcmp(name, text) == 0) return element;
  return Element::Unknown;
}

class XmlReader {
 public:
  XmlReader(xmlParserCtxtPtr* context, const KLPropertyList::StreamedList* streamed)
      : context_(context), streamed_(streamed) {}

  std::optional<KLPropertyListDictionary> root;
  QString error;

  // libxml2 gives the same pointer for the same name within a parse, so the
  // kind of element is looked up once per name.
  Element kindOf(const char* name) {
    for (const auto& [pointer, element] : known_)
      if (pointer == name) return element;
    const Element element = elementNamed(name);
    if (known_.size() < 32) known_.emplace_back(name, element);
    return element;
  }

  void startElement(const char* name) {
    if (!error.isEmpty()) return;
    if (++depth_ > KLPropertyList::kMaxDepth) {
      fail(QStringLiteral("the values are nested more than %1 levels deep").arg(KLPropertyList::kMaxDepth));
      return;
    }
    const Element element = kindOf(name);
    if (collecting_) {
      fail(QStringLiteral("unexpected <%1> inside <%2>").arg(QLatin1String(name), QLatin1String(leafName_)));
      return;
    }
    switch (element) {
      case Element::Plist:
        if (depth_ != 1) fail(QStringLiteral("unexpected <plist>"));
        return;
      case Element::Dict:
      case Element::Array: {
        if (!expectValue(name)) return;
        Frame frame;
        frame.isDictionary = element == Element::Dict;
        if (frame.isDictionary) frame.dictionary.reserve(8);
        stack_.push_back(std::move(frame));
        return;
      }
      case Element::Unknown:
        fail(QStringLiteral("unknown element <%1>").arg(QLatin1String(name)));
        return;
      default:
        if (element != Element::Key && !expectValue(name)) return;
        collecting_ = true;
        leaf_ = element;
        leafName_ = name;
        text_.resize(0);  // keeps its buffer for the next element
        return;
    }
  }

  void endElement(const char* name) {
    if (!error.isEmpty()) return;
    --depth_;
    const Element element = kindOf(name);
    if (element == Element::Plist) return;
    if (collecting_) {
      collecting_ = false;
      finishLeaf();
      return;
    }
    if (element == Element::Dict || element == Element::Array) {
      Frame frame = std::move(stack_.back());
      stack_.pop_back();
      if (frame.isDictionary && frame.hasKey) {
        fail(QStringLiteral("the key \"%1\" has no value").arg(frame.key));
        return;
      }
      addValue(frame.isDictionary ? QVariant::fromValue(std::move(frame.dictionary)) : QVariant(std::move(frame.array)));
    }
  }

  void characters(const char* text, int length) {
    if (!error.isEmpty()) return;
    if (collecting_) {
      text_.append(text, length);
      return;
    }
    for (int i = 0; i < length; ++i) {
      const char c = text[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        fail(QStringLiteral("unexpected text outside a value"));
        return;
      }
    }
  }

  void fail(const QString& message) {
    if (!error.isEmpty()) return;
    error = QStringLiteral("line %1: %2").arg(xmlSAX2GetLineNumber(*context_)).arg(message);
    xmlStopParser(*context_);
  }

  // A refusal by the streamed list's handler: its own words.
  void refuse(const QString& message) {
    if (!error.isEmpty()) return;
    error = message;
    xmlStopParser(*context_);
  }

  bool finished() const { return root.has_value(); }
  bool insideElement() const { return depth_ > 0; }

 private:
  struct Frame {
    bool isDictionary = true;
    KLPropertyListDictionary dictionary;
    QVariantList array;
    QString key;
    bool hasKey = false;
  };

  // A value may start here: at the root, in an array, or after a key.
  bool expectValue(const char* name) {
    if (stack_.empty()) {
      if (root) {
        fail(QStringLiteral("more than one value at the root"));
        return false;
      }
      return true;
    }
    const Frame& top = stack_.back();
    if (top.isDictionary && !top.hasKey) {
      fail(QStringLiteral("<%1> where a <key> was expected").arg(QLatin1String(name)));
      return false;
    }
    return true;
  }

  // Keys repeat in every element of a list: one string per distinct key.
  QString internedKey() {
    const auto it = keys_.constFind(text_);
    if (it != keys_.constEnd()) return it.value();
    const QString key = text_.isEmpty() ? QStringLiteral("") : QString::fromUtf8(text_);
    if (keys_.size() < 4096) keys_.insert(text_, key);
    return key;
  }

  void finishLeaf() {
    if (leaf_ == Element::Key) {
      const QString text = internedKey();
      if (stack_.empty() || !stack_.back().isDictionary || stack_.back().hasKey) {
        fail(QStringLiteral("a <key> where a value was expected"));
        return;
      }
      stack_.back().key = text;
      stack_.back().hasKey = true;
      return;
    }
    // An empty element is an empty string, not an absent one.
    const QString text = text_.isEmpty() ? QStringLiteral("") : QString::fromUtf8(text_);
    switch (leaf_) {
      case Element::String:
        addValue(text);
        return;
      case Element::Integer:
        addInteger(text.trimmed());
        return;
      case Element::Real:
        addReal(text.trimmed());
        return;
      case Element::True:
      case Element::False:
        addValue(leaf_ == Element::True);
        return;
      case Element::Data: {
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray(text_).replace('\n', "").replace('\r', "").replace(' ', "").replace('\t', ""),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
          fail(QStringLiteral("<data> that is not base64"));
          return;
        }
        addValue(*decoded);
        return;
      }
      case Element::Date: {
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid()) {
          fail(QStringLiteral("\"%1\" is not a date").arg(text.trimmed()));
          return;
        }
        addValue(date.toUTC());
        return;
      }
      default:
        return;
    }
  }

  void addInteger(const QString& text) {
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
      value = text.mid(2).toLongLong(&ok, 16);
    } else if (text.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive)) {
      value = -text.mid(3).toLongLong(&ok, 16);
    } else {
      value = text.toLongLong(&ok, 10);
    }
    if (!ok) {
      fail(QStringLiteral("\"%1\" is not an integer").arg(text));
      return;
    }
    addValue(value);
  }

  void addReal(const QString& text) {
    const QString lower = text.toLower();
    double value;
    if (lower == QLatin1String("inf") || lower == QLatin1String("+inf") || lower == QLatin1String("infinity")) {
      value = std::numeric_limits<double>::infinity();
    } else if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity")) {
      value = -std::numeric_limits<double>::infinity();
    } else if (lower == QLatin1String("nan")) {
      value = std::numeric_limits<double>::quiet_NaN();
    } else {
      bool ok = false;
      value = text.toDouble(&ok);
      if (!ok) {
        fail(QStringLiteral("\"%1\" is not a number").arg(text));
        return;
      }
    }
    addValue(value);
  }

  void addValue(const QVariant& value) {
    if (stack_.empty()) {
      if (value.metaType() != QMetaType::fromType<KLPropertyListDictionary>()) {
        fail(QStringLiteral("the root is %1, not a dictionary").arg(KLPropertyList::kindOfValue(value)));
        return;
      }
      root = value.value<KLPropertyListDictionary>();
      return;
    }
    Frame& top = stack_.back();
    if (top.isDictionary) {
      top.dictionary.insert(top.key, value);
      top.hasKey = false;
    } else if (streamed_ && stack_.size() == 2 && stack_[0].isDictionary && stack_[0].key == streamed_->key) {
      QString message;
      if (!streamed_->element(value, streamedIndex_++, &message)) refuse(message);
    } else {
      top.array.append(value);
    }
  }

  xmlParserCtxtPtr* context_;
  const KLPropertyList::StreamedList* streamed_;
  qsizetype streamedIndex_ = 0;
  std::vector<Frame> stack_;
  QHash<QByteArray, QString> keys_;
  QByteArray text_;
  Element leaf_ = Element::Unknown;
  const char* leafName_ = "";
  std::vector<std::pair<const char*, Element>> known_;
  bool collecting_ = false;
  int depth_ = 0;
};

XmlReader* readerOf(void* context) { return static_cast<XmlReader*>(context); }

void onStartElement(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                    const xmlChar**) {
  readerOf(context)->startElement(reinterpret_cast<const char*>(name));
}

void onEndElement(void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
  readerOf(context)->endElement(reinterpret_cast<const char*>(name));
}

void onCharacters(void* context, const xmlChar* text, int length) {
  readerOf(context)->characters(reinterpret_cast<const char*>(text), length);
}


void onEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  readerOf(context)->fail(QStringLiteral("entity declarations are not allowed"));
}


std::optional<KLPropertyListDictionary> readXml(const QByteArray& data, QString* error,
                                                const KLPropertyList::StreamedList* streamed) {
  xmlSAXHandler handler = KLSafeXml::prepareHandler(onEntityDeclaration);
  handler.startElementNs = onStartElement;
  handler.endElementNs = onEndElement;
  handler.characters = onCharacters;
  handler.cdataBlock = onCharacters;

  xmlParserCtxtPtr context = nullptr;
  XmlReader reader(&context, streamed);
  const int head = static_cast<int>(std::min<qsizetype>(data.size(), 4));
  context = xmlCreatePushParserCtxt(&handler, &reader, data.constData(), head, nullptr);
  if (!context) {
    if (error) *error = QStringLiteral("the XML reader could not start");
    return std::nullopt;
  }
  xmlCtxtUseOptions(context, KLSafeXml::kOptions);
  constexpr qsizetype kChunk = 1 << 18;
  int status = 0;
  for (qsizetype offset = head; status == 0 && reader.error.isEmpty() && offset < data.size(); offset += kChunk) {
    const int length = static_cast<int>(std::min(kChunk, data.size() - offset));
    status = xmlParseChunk(context, data.constData() + offset, length, 0);
  }
  bool failedAtEnd = false;
  if (status == 0 && reader.error.isEmpty()) {
    status = xmlParseChunk(context, nullptr, 0, 1);
    failedAtEnd = status != 0;
  }
  if (reader.error.isEmpty() && (status != 0 || !context->wellFormed)) {
    const xmlError* last = xmlCtxtGetLastError(context);
    // Input that ends inside an element is a truncated file, whatever
    // libxml2's wording.
    const QString message = failedAtEnd && reader.insideElement()
                                ? QStringLiteral("unexpected end of file")
                                : (last && last->message ? QString::fromUtf8(last->message).trimmed()
                                                         : QStringLiteral("malformed XML"));
    reader.error = QStringLiteral("line %1: %2").arg(last ? last->line : 0).arg(message);
  }
  // A DOCTYPE makes the parser start a document of its own; it is ours to free.
  if (context->myDoc) xmlFreeDoc(context->myDoc);
  xmlFreeParserCtxt(context);
  if (reader.error.isEmpty() && !reader.finished()) reader.error = QStringLiteral("no dictionary at the root");
  if (!reader.error.isEmpty()) {
    if (error) *error = reader.error;
    return std::nullopt;
  }
  return std::move(reader.root);
}

// Binary reading.

std::optional<QVariant> fromBinaryNode(plist_t node, int depth, QString* error) {
  if (depth > KLPropertyList::kMaxDepth) {
    *error = QStringLiteral("the values are nested more than %1 levels deep").arg(KLPropertyList::kMaxDepth);
    return std::nullopt;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return QVariant(value != 0);
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      const QString text = value ? QString::fromUtf8(value) : QString(QLatin1String(""));
      std::free(value);
      return QVariant(text);
    }
    case PLIST_DATA: {
      char* value = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &value, &length);
      const QByteArray bytes(value, static_cast<qsizetype>(length));
      std::free(value);
      return QVariant(bytes);
    }
    case PLIST_DATE: {
      int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return QVariant(referenceDate().addSecs(seconds));
    }
    case PLIST_ARRAY: {
      QVariantList list;
      const uint32_t size = plist_array_get_size(node);
      for (uint32_t i = 0; i < size; ++i) {
        auto item = fromBinaryNode(plist_array_get_item(node, i), depth + 1, error);
        if (!item) return std::nullopt;
        list.append(std::move(*item));
      }
      return QVariant(list);
    }
    case PLIST_DICT: {
      KLPropertyListDictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        const QString name = QString::fromUtf8(key);
        std::free(key);
        auto converted = fromBinaryNode(value, depth + 1, error);
        if (!converted) {
          std::free(iter);
          return std::nullopt;
        }
        dictionary.insert(name, *converted);
      }
      std::free(iter);
      return QVariant::fromValue(dictionary);
    }
    default:
      *error = QStringLiteral("a value of a kind property lists of documents do not hold (UID or unknown)");
      return std::nullopt;
  }
}

std::optional<KLPropertyListDictionary> readBinary(const QByteArray& data, QString* error) {
  if (data.size() > std::numeric_limits<uint32_t>::max()) {
    *error = QStringLiteral("the file is too large");
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root);
  if (!root) {
    *error = QStringLiteral("the binary property list is damaged");
    return std::nullopt;
  }
  std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) {
    QString ignored;
    const auto value = fromBinaryNode(root, 0, &ignored);
    *error = QStringLiteral("the root is %1, not a dictionary").arg(value ? KLPropertyList::kindOfValue(*value) : QStringLiteral("not a value"));
    return std::nullopt;
  }
  auto value = fromBinaryNode(root, 0, error);
  if (!value) return std::nullopt;
  return value->value<KLPropertyListDictionary>();
}

// XML writing.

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
    const QString* key;
    qsizetype index;
  };

  static constexpr qsizetype kBlock = 1 << 20;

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
      if (out_.size() > kBlock && !flush()) return false;
    }
    indent(level);
    out_ += "</dict>\n";
    return true;
  }

  bool writeValue(const QVariant& value, int level) {
    if (value.metaType() == QMetaType::fromType<KLPropertyListDictionary>())
      return writeDictionary(*static_cast<const KLPropertyListDictionary*>(value.constData()), level);
    indent(level);
    if (value.metaType() == QMetaType::fromType<QVariantList>() || value.metaType() == QMetaType::fromType<QStringList>()) {
      const QVariantList converted = value.metaType() == QMetaType::fromType<QStringList>() ? value.toList() : QVariantList();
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
      case QMetaType::QDateTime:
        out_ += "<date>";
        out_ += value.toDateTime().toUTC().toString(Qt::ISODate).toUtf8();
        out_ += "</date>\n";
        return true;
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

QString KLPropertyList::kindOfValue(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<KLPropertyListDictionary>()) return QStringLiteral("a dictionary");
  if (value.metaType() == QMetaType::fromType<QVariantList>()) return QStringLiteral("an array");
  if (value.metaType() == QMetaType::fromType<QString>()) return QStringLiteral("a string");
  if (value.metaType() == QMetaType::fromType<QByteArray>()) return QStringLiteral("data");
  if (value.metaType() == QMetaType::fromType<QDateTime>()) return QStringLiteral("a date");
  if (value.metaType() == QMetaType::fromType<bool>()) return QStringLiteral("a boolean");
  switch (KLNumberKindOf(value)) {
    case KLNumberKind::Real: return QStringLiteral("a real number");
    case KLNumberKind::Integer: return QStringLiteral("an integer");
    case KLNumberKind::None: break;
  }
  return QStringLiteral("an unknown value");
}

std::optional<KLPropertyListDictionary> KLPropertyList::readData(const QByteArray& data, QString* error,
                                                                  const StreamedList* streamed) {
  QString message;
  std::optional<KLPropertyListDictionary> result;
  if (data.size() > kMaxFileSize) {
    message = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileSize >> 20);
  } else if (data.startsWith("bplist00")) {
    result = readBinary(data, &message);
    // Binary files are read whole; the list is handed over afterwards.
    if (result && streamed && result->value(streamed->key).metaType() == QMetaType::fromType<QVariantList>()) {
      const QVariantList list = result->value(streamed->key).toList();
      result->insert(streamed->key, QVariantList());
      for (qsizetype i = 0; i < list.size(); ++i) {
        if (!streamed->element(list[i], i, &message)) {
          result.reset();
          break;
        }
      }
    }
  } else if (std::all_of(data.begin(), data.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
    message = QStringLiteral("the file is empty");
  } else {
    result = readXml(data, &message, streamed);
  }
  if (!result && error) *error = message;
  return result;
}

std::optional<KLPropertyListDictionary> KLPropertyList::readFile(const QString& path, QString* error,
                                                                  const StreamedList* streamed) {
  QFile file(path);
  if (QFileInfo(path).size() > kMaxFileSize) {
    if (error) *error = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileSize >> 20);
    return std::nullopt;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  // Read in place when the file can be mapped; the data is not kept.
  if (file.size() > 0) {
    if (uchar* mapped = file.map(0, file.size())) {
      const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(file.size()));
      auto result = readData(view, error, streamed);
      file.unmap(mapped);
      return result;
    }
  }
  return readData(file.readAll(), error, streamed);
}

std::optional<QByteArray> KLPropertyList::xmlData(const KLPropertyListDictionary& root, QString* error) {
  XmlWriter writer;
  if (!writer.write(root)) {
    if (error) *error = writer.error;
    return std::nullopt;
  }
  return std::move(writer.out_);
}

bool KLPropertyList::writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  XmlWriter writer(&file);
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
