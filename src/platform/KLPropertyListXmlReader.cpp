/*
 * Builds a nested dictionary from XML without holding a document tree. Both read() functions wrap
 * their source as a function that returns the next block; parse() pushes those blocks into
 * libxml2, whose events call startElement(), characters() and endElement() on one XmlReader. The
 * reader keeps a stack of open containers and the text of the one open leaf, and passes each
 * finished value to its parent, to the streamed list's handler or to the root. The first error is
 * kept in the reader and stops the parser, so parse() returns either a root or that error.
 */
#include "KLPropertyListXmlReader.h"

#include "KLUtf8.h"

#include "KLSafeXml.h"
#include "KLVariant.h"

#include <QTimeZone>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// XML reading, event by event.

// The elements of the format.
enum class Element : std::uint8_t { Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date, Unknown };

// The match is exact and respects case; a name outside the table gives Unknown, which
// startElement() refuses when it reaches its switch.
Element elementNamed(const char* name) {
  static const std::pair<const char*, Element> names[] = {
      {"key", Element::Key},     {"string", Element::String}, {"dict", Element::Dict},   {"array", Element::Array},
      {"integer", Element::Integer}, {"real", Element::Real}, {"true", Element::True},   {"false", Element::False},
      {"data", Element::Data},   {"date", Element::Date},     {"plist", Element::Plist}};
  for (const auto& [text, element] : names)
    if (std::strcmp(name, text) == 0) return element;
  return Element::Unknown;
}

// The reader is in one of three situations: collecting the text of a leaf (collecting_), inside a
// streamed record of texts (textual_), or between values, where the top of stack_ says what may
// come next. The start and end events test these flags in a fixed order, so a new flag has to be
// fitted into both.
class XmlReader {
 public:
  // The context comes as a pointer to a pointer because the reader must exist before the parser
  // that is given it as user data; parse() fills the pointer in before events arrive.
  XmlReader(xmlParserCtxtPtr* context, const KLPropertyList::StreamedList* streamed, qint64 inputSize)
      : context_(context), streamed_(streamed), keptLimit_(KLPropertyList::keptBytesAllowed(inputSize)) {}

  std::optional<KLPropertyListDictionary> root;
  QString error;

  // libxml2 gives the same pointer for the same name within a parse, so the
  // kind of element is looked up once per name.
  Element kindOf(const char* name) {
    for (const auto& [pointer, element] : known_)
      if (pointer == name) return element;
    const Element element = elementNamed(name);
    // The cache stops growing at 32 names, so a document full of different names cannot make this
    // linear search long; later names are looked up by text each time.
    if (known_.size() < 32) known_.emplace_back(name, element);
    return element;
  }

  void startElement(const char* name) {
    // An event that still arrives after an error is ignored, which leaves the state and the first
    // message as they were.
    if (!error.isEmpty()) return;
    // The depth counts every open element, <plist> and leaves included, so it is larger than the
    // number of frames on stack_.
    if (++depth_ > KLPropertyList::kMaxDepth) {
      fail(QStringLiteral("the values are nested more than %1 levels deep").arg(KLPropertyList::kMaxDepth));
      return;
    }
    const Element element = kindOf(name);
    // A leaf may hold only text, so an element that starts while one is open is an error.
    if (collecting_) {
      fail(QStringLiteral("unexpected <%1> inside <%2>").arg(QLatin1String(name), QLatin1String(leafName_)));
      return;
    }
    if (textual_) {
      // A key where a key goes, a string where a value goes: still a record
      // of texts. Anything else makes it an ordinary dictionary.
      if ((element == Element::Key && !textHasKey_) || (element == Element::String && textHasKey_)) {
        collecting_ = true;
        leaf_ = element;
        leafName_ = name;
        leafStart_ = textSize();  // its text goes straight after the others
        return;
      }
      // untext() puts an ordinary frame on the stack first, so the element that ended the record
      // is then handled below like an element of any dictionary.
      untext();
    } else if (element == Element::Dict && streamsTextRecords()) {
      // No frame is pushed and nothing is charged for the record: while textual_ is set, the stack
      // still ends at the streamed array.
      textual_ = true;
      textHasKey_ = false;
      textBytes_.clear();
      textOffsets_.clear();
      return;
    }
    switch (element) {
      case Element::Plist:
        // <plist> pushes no frame, so the value inside it still finds an empty stack and becomes
        // the root.
        if (depth_ != 1) fail(QStringLiteral("unexpected <plist>"));
        return;
      case Element::Dict:
      case Element::Array: {
        if (!expectValue(name)) return;
        if (!keep(KLPropertyList::kKeptContainerBytes)) return;
        Frame frame;
        // Taken after the container's own charge, so going back to this figure drops the contents
        // but still counts the container.
        frame.keptAtStart = kept_;
        frame.isDictionary = element == Element::Dict;
        if (frame.isDictionary) frame.dictionary.reserve(8);
        stack_.push_back(std::move(frame));
        return;
      }
      case Element::Unknown:
        fail(QStringLiteral("unknown element <%1>").arg(QLatin1String(name)));
        return;
      default:
        // The place of a key is checked in finishLeaf(), once its text is known; the place of a
        // value is checked here, before any text is collected.
        if (element != Element::Key && !expectValue(name)) return;
        collecting_ = true;
        leaf_ = element;
        leafName_ = name;
        text_.resize(0);  // keeps its buffer for the next element
        return;
    }
  }

  // libxml2 itself checks that end tags match start tags, so the flags are enough to tell what is
  // closing: a leaf first, then a record of texts, then a container.
  void endElement(const char* name) {
    if (!error.isEmpty()) return;
    --depth_;
    const Element element = kindOf(name);
    if (element == Element::Plist) return;
    if (collecting_) {
      collecting_ = false;
      if (textual_) {
        // Positions are stored rather than pointers, because textBytes_ may move its buffer as it
        // grows.
        textOffsets_.push_back({leafStart_, textSize() - leafStart_});
        textHasKey_ = leaf_ == Element::Key;
        return;
      }
      finishLeaf();
      return;
    }
    if (textual_) {  // the end of the record (nothing else can be open in it)
      finishText();
      return;
    }
    if (element == Element::Dict || element == Element::Array) {
      Frame frame = std::move(stack_.back());
      stack_.pop_back();
      // A key still waiting when its dictionary closes has no value, which would otherwise be lost
      // silently.
      if (frame.isDictionary && frame.hasKey) {
        fail(QStringLiteral("the key \"%1\" has no value").arg(frame.key));
        return;
      }
      // Kept as large as it is, not as large as it was reserved.
      if (frame.isDictionary) frame.dictionary.squeeze();
      // The frame is already off the stack, so addValue() sees the parent, or an empty stack when
      // this was the root.
      addValue(frame.isDictionary ? QVariant::fromValue(std::move(frame.dictionary)) : QVariant(std::move(frame.array)));
    }
  }

  // libxml2 may deliver one text in several pieces, so a leaf's text is appended and not converted
  // until the element ends. Between values only white space is accepted.
  void characters(const char* text, int length) {
    if (!error.isEmpty()) return;
    if (collecting_) {
      if (textual_) {
        textBytes_.append(text, static_cast<std::size_t>(length));
      } else {
        text_.append(text, length);
      }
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
    // The line is asked for before the parser is stopped, while the position is still that of the
    // error.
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
  qsizetype textSize() const { return static_cast<qsizetype>(textBytes_.size()); }
  // Lets parse() tell input that was cut off from other malformed input.
  bool insideElement() const { return depth_ > 0; }

 private:
  // An open container. Only one of dictionary and array is filled, as isDictionary says; hasKey
  // means that key is waiting for its value.
  struct Frame {
    qint64 keptAtStart = 0;  // what the result kept when the container opened
    bool isDictionary = true;
    KLPropertyListDictionary dictionary;
    QVariantList array;
    QString key;
    bool hasKey = false;
  };

  // An element of the streamed list starts here, and its handler takes
  // records of texts.
  bool streamsTextRecords() const {
    // The stack must be exactly the root dictionary and the array under the streamed key. The root
    // frame's key still names that array, because it is replaced only by the next key read.
    return streamed_ && streamed_->textRecord && stack_.size() == 2 && stack_[0].isDictionary &&
           !stack_[1].isDictionary && stack_[0].key == streamed_->key;
  }

  // The record read so far becomes an ordinary dictionary, read on as usual.
  void untext() {
    textual_ = false;
    if (!keep(KLPropertyList::kKeptContainerBytes)) return;
    Frame frame;
    frame.keptAtStart = kept_;
    frame.dictionary.reserve(static_cast<qsizetype>(textOffsets_.size() / 2 + 1));
    // Texts alternate, keys at even places and values at odd ones. If "name", "A" and "size" were
    // read before an <integer>, the loop inserts name = "A" and leaves "size" as the waiting key,
    // which the integer then fills.
    for (std::size_t i = 0; i < textOffsets_.size(); i += 2) {
      // internedKey() reads text_, so the key's bytes are put there first.
      text_ = QByteArray(textBytes_.data() + textOffsets_[i].first, textOffsets_[i].second);
      const QString key = internedKey();
      if (i + 1 < textOffsets_.size()) {
        const auto [at, size] = textOffsets_[i + 1];
        frame.dictionary.insert(key, size == 0 ? QStringLiteral("") : KLUtf8Text(QByteArrayView(textBytes_.data() + at, size)));
      } else {
        frame.key = key;
        frame.hasKey = true;
      }
    }
    text_.resize(0);
    stack_.push_back(std::move(frame));
  }

  void finishText() {
    textual_ = false;
    // The last text was a key, so the record ended without its value.
    if (textHasKey_) {
      const auto [at, size] = textOffsets_.back();
      fail(QStringLiteral("the key \"%1\" has no value").arg(QString::fromUtf8(textBytes_.data() + at, size)));
      return;
    }
    auto& fields = record_.fields();
    fields.clear();
    for (std::size_t i = 0; i + 1 < textOffsets_.size(); i += 2) {
      // These views point into textBytes_, which the next record clears, so the handler must copy
      // whatever it wants to keep beyond the call.
      fields.push_back({QByteArrayView(textBytes_.data() + textOffsets_[i].first, textOffsets_[i].second),
                        QByteArrayView(textBytes_.data() + textOffsets_[i + 1].first, textOffsets_[i + 1].second)});
    }
    QString message;
    // The index is shared with addValue(), so elements are numbered in list order whether they
    // arrive as records or as values.
    if (!streamed_->textRecord(record_, streamedIndex_++, &message)) refuse(message);
  }

  // A value may start here: at the root, in an array, or after a key.
  bool expectValue(const char* name) {
    // An empty stack means the root position, which takes one value only.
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
    const QString key = text_.isEmpty() ? QStringLiteral("") : KLUtf8Text(text_);
    // Past 4096 distinct keys a new key gets a string of its own, so the table stays bounded.
    if (keys_.size() < 4096) keys_.insert(text_, key);
    return key;
  }

  // A key is stored in the open dictionary's frame to wait for its value; other leaves are
  // converted by type and go through addValue().
  void finishLeaf() {
    if (leaf_ == Element::Key) {
      const QString text = internedKey();
      // A key needs an open dictionary with no other key waiting; two keys in a row fail here.
      if (stack_.empty() || !stack_.back().isDictionary || stack_.back().hasKey) {
        fail(QStringLiteral("a <key> where a value was expected"));
        return;
      }
      stack_.back().key = text;
      stack_.back().hasKey = true;
      return;
    }
    // An empty element is an empty string, not an absent one.
    const QString text = text_.isEmpty() ? QStringLiteral("") : KLUtf8Text(text_);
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
        // Data is often wrapped and indented, and the strict decoding option rejects characters
        // outside the base64 alphabet, so white space is removed from a copy first.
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
        // Dates are kept in UTC, whatever offset the text was written with.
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
    // The prefix is cut off before conversion: "0x1F" becomes "1F" and gives 31, "-0x10" becomes
    // "10" and gives -16. A number that does not fit 64 signed bits clears ok and is reported as
    // an error instead of wrapping round.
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
    // Infinities and NaN are accepted by name in any case. Everything else must convert whole, so
    // "1.5x" is an error, and so is "1e999", which overflows.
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

  // Every finished value that is not a streamed text record passes here. With no container open it
  // becomes the root; in a dictionary it goes under the waiting key; in the streamed list it goes
  // to the handler; in any other array it is appended.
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
      if (!keep(KLPropertyList::kKeptEntryBytes)) return;
      top.dictionary.insert(top.key, value);
      // The key is used up, so the next element in this dictionary must be a <key>.
      top.hasKey = false;
    } else if (streamed_ && stack_.size() == 2 && stack_[0].isDictionary && stack_[0].key == streamed_->key) {
      QString message;
      if (!streamed_->element(value, streamedIndex_++, &message)) refuse(message);
      // If the array opened at 500 and this element raised the count to 900, it returns to 500, so
      // a long streamed list does not add up to the limit.
      kept_ = top.keptAtStart;  // handed over: the result does not keep it
    } else {
      if (!keep(KLPropertyList::kKeptValueBytes)) return;
      top.array.append(value);
    }
  }

  // Bytes of values the result keeps (an estimate); false past the limit.
  bool keep(qint64 bytes) {
    kept_ += bytes;
    // Reaching the limit exactly is still allowed.
    if (kept_ <= keptLimit_) return true;
    fail(KLPropertyList::keptTooMuchMessage(keptLimit_));
    return false;
  }

  xmlParserCtxtPtr* context_;
  const KLPropertyList::StreamedList* streamed_;
  qint64 kept_ = 0;
  qint64 keptLimit_ = 0;
  qsizetype streamedIndex_ = 0;
  // The open containers, outermost first; leaves and <plist> are not among them.
  std::vector<Frame> stack_;
  QHash<QByteArray, QString> keys_;
  QByteArray text_;
  Element leaf_ = Element::Unknown;
  // This is libxml2's own pointer to the name, not a copy, and is used only during the parse.
  const char* leafName_ = "";
  std::vector<std::pair<const char*, Element>> known_;
  // A streamed element read as a record of texts: its keys' and values'
  // bytes, one after another, and where each is.
  bool textual_ = false;
  // True when the last text read was a key whose value has not come yet.
  bool textHasKey_ = false;
  std::string textBytes_;  // appended to at every piece of text: no call, no sharing check
  qsizetype leafStart_ = 0;
  // Start and size of each text within textBytes_, keys at even places and values at odd ones.
  std::vector<std::pair<qsizetype, qsizetype>> textOffsets_;
  KLPropertyListTextRecord record_;
  bool collecting_ = false;
  int depth_ = 0;
};

}  // namespace

namespace {

// 262144 bytes, or 256 KiB, for each block.
constexpr qsizetype kChunk = 1 << 18;

// Parses what `next` hands over, block after block (an empty block ends
// the input; a failure to read is `readError`).
template <class Next>
std::optional<KLPropertyListDictionary> parse(Next&& next, QString* error, const KLPropertyList::StreamedList* streamed,
                                              const QString* readError, qint64 inputSize) {
  xmlSAXHandler handler = KLSafeXml::handlerFor<XmlReader>();

  xmlParserCtxtPtr context = nullptr;
  XmlReader reader(&context, streamed, inputSize);
  QByteArrayView block = next();
  // libxml2 uses the first four bytes to detect the encoding; shorter input gives what it has. The
  // rest of the block is fed in the loop.
  const qsizetype head = std::min<qsizetype>(block.size(), 4);
  context = xmlCreatePushParserCtxt(&handler, &reader, block.data(), static_cast<int>(head), nullptr);
  if (!context) {
    if (error) *error = QStringLiteral("the XML reader could not start");
    return std::nullopt;
  }
  xmlCtxtUseOptions(context, KLSafeXml::kOptions);
  block = block.sliced(head);
  int status = 0;
  // Stops on a parser error, on an error set by the reader, or when next() returns an empty block.
  // The block is cleared after each push so that the next round fetches a new one.
  while (status == 0 && reader.error.isEmpty()) {
    if (block.isEmpty()) block = next();
    if (block.isEmpty()) break;
    status = xmlParseChunk(context, block.data(), static_cast<int>(block.size()), 0);
    block = {};
  }
  // A failed read also ends the loop with an empty block. It is checked before the end of input is
  // announced, or it would be reported as a truncated document.
  if (reader.error.isEmpty() && readError && !readError->isEmpty()) reader.error = *readError;
  bool failedAtEnd = false;
  if (status == 0 && reader.error.isEmpty()) {
    // The final call tells the parser that nothing more follows; only then can it notice elements
    // left open.
    status = xmlParseChunk(context, nullptr, 0, 1);
    failedAtEnd = status != 0;
  }
  // A reader's own error takes precedence, since stopping the parser also makes libxml2 report a
  // failure.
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
  // The last libxml2 error belongs to the context, so its message had to be copied into
  // reader.error before this.
  xmlFreeParserCtxt(context);
  // Well-formed XML may still hold no value, such as an empty <plist>.
  if (reader.error.isEmpty() && !reader.finished()) reader.error = QStringLiteral("no dictionary at the root");
  if (!reader.error.isEmpty()) {
    if (error) *error = reader.error;
    return std::nullopt;
  }
  return std::move(reader.root);
}

}  // namespace

// Each block is a view into data, without a copy. Input of 600000 bytes gives blocks of 262144,
// 262144 and 75712 bytes, then an empty one that ends the parse.
std::optional<KLPropertyListDictionary> KLPropertyListXmlReader::read(const QByteArray& data, QString* error,
                                                                      const KLPropertyList::StreamedList* streamed) {
  qsizetype offset = 0;
  const auto next = [&]() -> QByteArrayView {
    const qsizetype length = std::min(kChunk, data.size() - offset);
    const QByteArrayView block(data.constData() + offset, length);
    offset += length;
    return block;
  };
  return parse(next, error, streamed, nullptr, data.size());
}

std::optional<KLPropertyListDictionary> KLPropertyListXmlReader::read(QIODevice& device, QString* error,
                                                                      const KLPropertyList::StreamedList* streamed) {
  // One buffer serves every block, so a block must be fully parsed before the next is asked for;
  // parse() keeps to that order.
  QByteArray buffer(kChunk, Qt::Uninitialized);
  QString readError;
  const auto next = [&]() -> QByteArrayView {
    const qint64 got = device.read(buffer.data(), buffer.size());
    if (got < 0) {
      readError = device.errorString();
      return {};
    }
    return QByteArrayView(buffer.constData(), static_cast<qsizetype>(got));
  };
  return parse(next, error, streamed, &readError, device.size());
}
