#include "KLEditorNotesImporter.h"

#include "documents/KLDocumentTypes.h"
#include "platform/KLAddressSlot.h"
#include "platform/KLPropertyList.h"
#include "platform/KLSafeXml.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The value of leading decimal text, as a number reader of the platform
// gives it: white space skipped, an optional sign, the digits that follow;
// 0 without digits.
qint64 integerValue(QByteArrayView text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  qint64 value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < std::numeric_limits<qint64>::max() / 10) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

bool upperEquals(QByteArrayView text, const char* word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

}  // namespace

// One import: its document, its thread, what it has reached.
struct KLEditorNotesImporter::Parse {
  std::uint64_t serial = 0;  // names the parse in calls queued to the main thread
  QString path;
  QString fileName;
  std::shared_ptr<KLEditorNotesDocument> document;  // touched on the main thread only
  KLImportedProgram program;                        // the thread's until it reports the end
  KLImportOptions options;
  qint64 totalLines = 0;
  std::atomic<qint64> line{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  QString error;  // set by the thread before it reports the end; empty on success

  // The last text found, as its kind and its text: formatted on the main
  // thread, only when shown.
  std::mutex statusMutex;
  QString statusKind, statusText;
  bool statusFound = false;
  std::atomic<bool> statusPending{false};
  std::chrono::steady_clock::time_point lastStatusPost{};  // the thread's own
};

namespace {
// Status texts reach the main thread at most this often; the last one is
// delivered with the end of the import.
constexpr auto kStatusInterval = std::chrono::milliseconds(50);

// Reports the last text found: its kind (element type or marker name) and
// its text.
using KLImportStatus = std::function<void(const QString& kind, const QString& text)>;
}  // namespace

namespace {

// A marker as read: frames from the sequence start (an item's marker: in the
// item's media, until placed).
struct PlacedMarker {
  QByteArray name, comment;
  qint64 in = 0, out = -1;
};

// A clip or generator item open while its markers are read.
struct ItemDraft {
  int depth = 0;
  qint64 start = -1, in = -1, out = -1;
  std::vector<PlacedMarker> markers;
};

// The element paths and capture states of the import, fed by libxml2.
class XmemlReader {
 public:
  enum Capture { Scanning = 0, Header = 1, AfterTimecode = 2, Name = 3, TextValue = 4 };
  // The element names the rules look at.
  enum class Element : std::uint8_t {
    Other, GeneratorItem, ClipItem, Marker, Start, End, In, Out, Name, Comment, ParameterId, Value };

  XmemlReader(KLImportedProgram& program, std::atomic<qint64>& line, std::atomic<bool>& stop,
              KLImportStatus status, const KLImportOptions& options)
      : program_(program), line_(line), stop_(stop), status_(std::move(status)), options_(options) {}

  xmlParserCtxtPtr context = nullptr;
  QString error;

  QByteArrayView text() const { return QByteArrayView(text_.data(), static_cast<qsizetype>(text_.size())); }

  void startElement(const char* name) {
    if (!error.isEmpty()) return;
    line_.store(context->input ? context->input->line : 0, std::memory_order_relaxed);
    if (stop_.load(std::memory_order_relaxed)) {
      xmlStopParser(context);
      return;
    }
    if (depth_ == 0 && std::strcmp(name, "xmeml") != 0) {
      fail(QStringLiteral("this is not a Final Cut Pro XML file (its root element is <%1>, not <xmeml>)").arg(QString::fromUtf8(name)));
      return;
    }
    if (++depth_ > KLEditorNotesImporter::kMaxDepth) {
      fail(QStringLiteral("the elements are nested more than %1 levels deep").arg(KLEditorNotesImporter::kMaxDepth));
      return;
    }
    path_.push_back(name);
    text_.clear();
    const Element element = kindOf(name);
    kinds_.push_back(element);
    if (options_.markers) markerElementStarted(element);
    if (element == Element::GeneratorItem && options_.textGenerators) {
      note_ = std::make_shared<KLEditorNote>();
      program_.notes.append(note_);
      note_->setElementType(QStringLiteral("Text"));
      capture_ = Name;
    }
  }

  void characters(const char* text, int length) {
    if (capture_ == Header || note_ || marker_ || !items_.empty()) text_.append(text, length);
  }

  void endElement(const char* name) {
    if (!error.isEmpty()) return;
    --depth_;
    const Element element = kinds_.empty() ? kindOf(name) : kinds_.back();
    if (options_.markers) markerElementEnded(element);
    if (!error.isEmpty()) return;
    elementEnded(element);
    if (!path_.empty()) path_.pop_back();
    if (!kinds_.empty()) kinds_.pop_back();
  }

  // The element's text as a frame number, or false after failing when it
  // does not fit one.
  bool frameNumber(std::int32_t& frame) {
    const qint64 value = integerValue(text());
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      fail(QStringLiteral("the frame number %1 is out of range").arg(QString::fromUtf8(text().trimmed())));
      return false;
    }
    frame = static_cast<std::int32_t>(value);
    return true;
  }

  // After the parse: the markers found become notes, counted from the
  // program start as read.
  void finishMarkers() {
    for (const PlacedMarker& marker : placed_) {
      auto note = std::make_shared<KLEditorNote>();
      note->setPgmInTC(programTimecode(marker.in));
      if (marker.out >= 0) note->setPgmOutTC(programTimecode(marker.out));
      // Texts of white space alone are empty ones that the writer indented.
      if (!marker.name.trimmed().isEmpty()) note->setElementType(QString::fromUtf8(marker.name));
      if (!marker.comment.trimmed().isEmpty()) note->setTitle(QString::fromUtf8(marker.comment));
      program_.notes.append(std::move(note));
    }
    placed_.clear();
  }

  void fail(const QString& message) {
    if (!error.isEmpty()) return;
    error = QStringLiteral("line %1: %2").arg(xmlSAX2GetLineNumber(context)).arg(message);
    xmlStopParser(context);
  }

 private:
  // libxml2 gives the same pointer for the same name within a parse: each
  // name is compared with the rules' names once, then found by its address
  // in a small open-addressed table.
  Element kindOf(const char* name) {
    std::size_t slot = KLAddressSlot(name, kKnownBits);
    for (;; slot = (slot + 1) & (kKnownSlots - 1)) {
      if (known_[slot].name == name) return known_[slot].element;
      if (!known_[slot].name) break;
    }
    static const std::pair<const char*, Element> names[] = {
        {"generatoritem", Element::GeneratorItem}, {"clipitem", Element::ClipItem},
        {"marker", Element::Marker},               {"start", Element::Start},
        {"end", Element::End},                     {"in", Element::In},
        {"out", Element::Out},                     {"name", Element::Name},
        {"comment", Element::Comment},             {"parameterid", Element::ParameterId},
        {"value", Element::Value}};
    Element element = Element::Other;
    for (const auto& [text, kind] : names)
      if (std::strcmp(name, text) == 0) element = kind;
    // Half full at most, so that a miss ends soon; names beyond that are
    // compared each time.
    if (knownCount_ < kKnownSlots / 2) {
      known_[slot] = {name, element};
      ++knownCount_;
    }
    return element;
  }

  // Whether the open elements are exactly these, from the root: paths are
  // compared whole.
  bool pathIs(std::initializer_list<const char*> names) const {
    if (path_.size() != names.size()) return false;
    auto open = path_.begin();
    for (const char* name : names)
      if (std::strcmp(*open++, name) != 0) return false;
    return true;
  }

  // A program timecode `frames` after the sequence start (a negative count
  // gives frame 0, as for generators).
  KLTimecode programTimecode(qint64 frames) const {
    return frames >= 0 ? program_.start.timecodeByAddingFrames(static_cast<std::int32_t>(frames))
                       : KLTimecode::timecodeWithFramesSinceZero(0, format_);
  }

  // The frame number in text_, or false after failing.
  bool markerFrame(qint64& frame) {
    std::int32_t value = 0;
    if (!frameNumber(value)) return false;
    frame = value;
    return true;
  }

  void markerElementStarted(Element element) {
    if (element == Element::ClipItem || element == Element::GeneratorItem) {
      items_.emplace_back().depth = depth_;
    } else if (element == Element::Marker && !marker_) {
      if (pathIs({"xmeml", "sequence", "marker"})) {
        marker_.emplace();
        markerOfItem_ = false;
      } else if (!items_.empty() && items_.back().depth == depth_ - 1) {
        marker_.emplace();
        markerOfItem_ = true;
      }
      if (marker_) markerDepth_ = depth_;
    }
  }

  void markerElementEnded(Element element) {
    if (marker_ && depth_ == markerDepth_) {  // a field of the marker
      switch (element) {
        case Element::Name:
          marker_->name = text().toByteArray();
          break;
        case Element::Comment:
          marker_->comment = text().toByteArray();
          break;
        case Element::In:
          markerFrame(marker_->in);
          break;
        case Element::Out:
          markerFrame(marker_->out);
          break;
        default:
          break;
      }
      return;
    }
    if (marker_ && depth_ == markerDepth_ - 1) {  // the marker itself
      status_(QString::fromUtf8(marker_->name), QString::fromUtf8(marker_->comment));
      if (markerOfItem_) {
        items_.back().markers.push_back(std::move(*marker_));
      } else {
        placed_.push_back(std::move(*marker_));
      }
      marker_.reset();
      return;
    }
    if (marker_ || items_.empty()) return;
    ItemDraft& item = items_.back();
    if (depth_ == item.depth) {  // a field of the item
      if (element == Element::Start) markerFrame(item.start);
      if (element == Element::In) markerFrame(item.in);
      if (element == Element::Out) markerFrame(item.out);
    } else if (depth_ == item.depth - 1) {  // the item itself
      // Its markers count in its media: placed on the timeline from the
      // item's start, when they fall within the media the item uses.
      for (PlacedMarker& marker : item.markers) {
        const qint64 in = std::max<qint64>(item.in, 0);
        if (item.start < 0 || marker.in < in || (item.out >= 0 && marker.in >= item.out)) continue;
        marker.in = item.start + (marker.in - in);
        if (marker.out >= 0) marker.out = std::max(marker.in, item.start + (marker.out - in));
        placed_.push_back(std::move(marker));
      }
      items_.pop_back();
    }
  }

  void elementEnded(Element element) {
    if (capture_ == Header) {
      if (pathIs({"xmeml", "sequence", "name"})) {
        program_.name = QString::fromUtf8(text());
      } else if (pathIs({"xmeml", "sequence", "timecode", "rate", "ntsc"})) {
        format_.ntsc = upperEquals(text(), "TRUE");
      } else if (pathIs({"xmeml", "sequence", "timecode", "rate", "timebase"})) {
        const qint64 timebase = integerValue(text());
        if (timebase < 0 || timebase > std::numeric_limits<std::uint8_t>::max())
          return fail(QStringLiteral("the sequence's timebase %1 is not a frame rate").arg(QString::fromUtf8(text().trimmed())));
        format_.rate = static_cast<std::uint8_t>(timebase);
      } else if (pathIs({"xmeml", "sequence", "timecode", "frame"})) {
        if (!frameNumber(frame_)) return;
      } else if (pathIs({"xmeml", "sequence", "timecode", "displayformat"})) {
        format_.dropFrame = upperEquals(text(), "DF");
      } else if (pathIs({"xmeml", "sequence", "timecode"})) {
        program_.start = KLTimecode::timecodeWithFramesSinceZero(frame_, format_);
        capture_ = AfterTimecode;
      }
      return;
    }
    if (!note_) return;
    const bool isStart = element == Element::Start;
    if (isStart || element == Element::End) {
      std::int32_t n = 0;
      if (!frameNumber(n)) return;
      const KLTimecode tc = n >= 0 ? program_.start.timecodeByAddingFrames(n)
                                   : KLTimecode::timecodeWithFramesSinceZero(0, format_);
      if (isStart) {
        note_->setPgmInTC(tc);
      } else {
        note_->setPgmOutTC(tc);
      }
    } else if (capture_ == Name && element == Element::Name) {
      note_->setElementType(QString::fromUtf8(text()));
      capture_ = Scanning;
    } else if (element == Element::ParameterId && text() == "str") {
      capture_ = TextValue;
    } else if (capture_ == TextValue && element == Element::Value) {
      note_->setTitle(QString::fromUtf8(text()).replace(QLatin1Char('\r'), QLatin1Char(' ')));
      capture_ = Scanning;
      status_(note_->elementType(), note_->title());
    } else if (element == Element::GeneratorItem) {
      note_.reset();
    }
  }

  KLImportedProgram& program_;
  std::atomic<qint64>& line_;
  std::atomic<bool>& stop_;
  KLImportStatus status_;
  KLImportOptions options_;
  std::optional<PlacedMarker> marker_;  // the marker being read
  bool markerOfItem_ = false;
  int markerDepth_ = 0;
  std::vector<ItemDraft> items_;  // the clip and generator items open, innermost last
  std::vector<PlacedMarker> placed_;
  // The names of the elements open, from the root: libxml2's own texts,
  // which last as long as the parse.
  std::vector<const char*> path_;
  std::vector<Element> kinds_;  // what each open element is, found as it started
  std::string text_;  // the text of the element that ends, as far as it is kept
  int capture_ = Header;
  int depth_ = 0;
  KLEditorNotePtr note_;
  static constexpr int kKnownBits = 7;
  static constexpr std::size_t kKnownSlots = std::size_t{1} << kKnownBits;
  struct KnownName {
    const char* name = nullptr;
    Element element = Element::Other;
  };
  std::array<KnownName, kKnownSlots> known_{};
  std::size_t knownCount_ = 0;
  // The sequence timecode's format as read so far (a rate of 0 reads as 24).
  KLTimecodeFormat format_{0, false, false};
  std::int32_t frame_ = 0;
};

// Parses the file into the program; gives the reason when it fails (empty on
// success or when stopped).
QString parseFile(const QString& path, KLImportedProgram& program, std::atomic<qint64>& line,
                  std::atomic<bool>& stop, const KLImportStatus& status,
                  const KLImportOptions& options) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  if (!KLPropertyList::isRegularFile(file)) return QStringLiteral("it is not a regular file");

  xmlSAXHandler handler = KLSafeXml::handlerFor<XmemlReader>();

  XmemlReader reader(program, line, stop, status, options);
  constexpr qint64 kBlock = 1 << 18;
  QByteArray block(kBlock, Qt::Uninitialized);
  qint64 got = file.read(block.data(), kBlock);
  if (got < 0) return file.errorString();
  // Say plainly what an empty or a plain-text file is; the parser's words for
  // them are misleading.
  qint64 first = block.startsWith("\xef\xbb\xbf") ? 3 : 0;
  while (first < got && (block[first] == ' ' || block[first] == '\t' || block[first] == '\n' || block[first] == '\r'))
    ++first;
  const bool utf16 = got >= 2 && ((block[0] == '\xff' && block[1] == '\xfe') || (block[0] == '\xfe' && block[1] == '\xff'));
  if (first == got) return QStringLiteral("the file is empty");
  if (!utf16 && block[first] != '<') return QStringLiteral("line 1: the file is not XML");

  const int head = static_cast<int>(std::min<qint64>(got, 4));
  reader.context = xmlCreatePushParserCtxt(&handler, &reader, block.constData(), head, nullptr);
  if (!reader.context) return QStringLiteral("the XML reader could not start");
  xmlCtxtUseOptions(reader.context, KLSafeXml::kOptions);
  int result = xmlParseChunk(reader.context, block.constData() + head, static_cast<int>(got - head), 0);
  while (result == 0 && reader.error.isEmpty() && !stop.load(std::memory_order_relaxed)) {
    got = file.read(block.data(), kBlock);
    if (got < 0) {
      reader.error = file.errorString();
      break;
    }
    result = xmlParseChunk(reader.context, block.constData(), static_cast<int>(got), got == 0 ? 1 : 0);
    if (got == 0) break;
  }
  QString reason = reader.error;
  if (reason.isEmpty() && !stop.load() && (result != 0 || !reader.context->wellFormed)) {
    const xmlError* last = xmlCtxtGetLastError(reader.context);
    reason = QStringLiteral("line %1: %2")
                 .arg(last ? last->line : 0)
                 .arg(last && last->message ? QString::fromUtf8(last->message).trimmed() : QStringLiteral("malformed XML"));
  }
  if (reason.isEmpty() && !stop.load()) reader.finishMarkers();
  line.store(xmlSAX2GetLineNumber(reader.context));
  if (reader.context->myDoc) xmlFreeDoc(reader.context->myDoc);
  xmlFreeParserCtxt(reader.context);
  return reason;
}

}  // namespace

KLEditorNotesImporter::KLEditorNotesImporter(KLDocumentController& documents, QObject* parent)
    : QObject(parent), documents_(documents) {}

KLEditorNotesImporter::~KLEditorNotesImporter() {
  for (const auto& parse : running_) parse->stop = true;
  for (const auto& parse : running_)
    if (parse->thread.joinable()) parse->thread.join();
}

QString KLEditorNotesImporter::fileName() const { return current_ ? current_->fileName : QString(); }

QString KLEditorNotesImporter::mainStatusText() const {
  return current_ ? tr("Importing %1...").arg(current_->fileName) : QString();
}

qint64 KLEditorNotesImporter::totalLines() const { return current_ ? current_->totalLines : 0; }

qint64 KLEditorNotesImporter::currentLine() const {
  return current_ ? current_->line.load(std::memory_order_relaxed) : 0;
}

namespace {

// Line feeds in a block. Byte counters per lane, summed before they can
// overflow, let the compiler compare and add 32 bytes at a time.
qint64 lineFeedsIn(const char* bytes, qint64 size) {
  constexpr int kLanes = 32;
  constexpr qint64 kRound = 255 * kLanes;  // a lane counts at most 255
  qint64 lines = 0;
  while (size > 0) {
    const qint64 length = std::min(size, kRound);
    std::uint8_t lanes[kLanes] = {};
    qint64 i = 0;
    for (; i + kLanes <= length; i += kLanes)
      for (int lane = 0; lane < kLanes; ++lane) lanes[lane] += bytes[i + lane] == '\n' ? 1 : 0;
    for (int lane = 0; lane < kLanes; ++lane) lines += lanes[lane];
    for (; i < length; ++i) lines += bytes[i] == '\n' ? 1 : 0;
    bytes += length;
    size -= length;
  }
  return lines;
}

}  // namespace

qint64 KLEditorNotesImporter::countLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !KLPropertyList::isRegularFile(file)) return 0;
  qint64 lines = 0;
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(block.data(), block.size());
    if (got <= 0) break;
    lines += lineFeedsIn(block.constData(), got);
  }
  return lines;
}

bool KLEditorNotesImporter::startImport(const QString& path) {
  if (current_) abandon(current_);
  current_.reset();

  KLError error;
  auto document = std::dynamic_pointer_cast<KLEditorNotesDocument>(
      documents_.makeUntitledDocumentOfType(KLDocumentTypes::kEditorNotes, &error));
  if (!document) {
    Q_EMIT failed(error.description);
    return false;
  }
  auto parse = std::make_shared<Parse>();
  parse->serial = ++serial_;
  parse->path = path;
  parse->fileName = QFileInfo(path).fileName();
  parse->document = document;
  parse->program.start = document->programStartTC();
  parse->options = options_;
  document->setProgramDescrip(tr("Imported from '%1' by Kinoloom").arg(parse->fileName));
  current_ = parse;
  running_.push_back(parse);
  status_ = options_.markers ? (options_.textGenerators ? tr("Scanning for text generators and markers...")
                                                       : tr("Scanning for markers..."))
                             : tr("Scanning for text generators...");
  Q_EMIT statusChanged(status_);

  // The thread works on its Parse, which stays in running_ until the main
  // thread has joined it. Its reports are queued calls naming the parse by
  // serial; the destructor waits for the thread, so `this` outlives them.
  Parse* work = parse.get();
  const std::uint64_t serial = parse->serial;
  parse->thread = std::thread([this, work, serial] {
    const auto status = [this, work, serial](const QString& kind, const QString& text) {
      {
        std::lock_guard<std::mutex> lock(work->statusMutex);
        work->statusKind = kind;
        work->statusText = text;
        work->statusFound = true;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - work->lastStatusPost < kStatusInterval) return;
      work->lastStatusPost = now;
      if (!work->statusPending.exchange(true))
        QMetaObject::invokeMethod(this, [this, serial] { deliverStatus(parseWithSerial(serial)); }, Qt::QueuedConnection);
    };
    work->error = parseFile(work->path, work->program, work->line, work->stop, status, work->options);
    QMetaObject::invokeMethod(this, [this, serial] { deliverEnd(parseWithSerial(serial)); }, Qt::QueuedConnection);
  });
  // The lines are counted while the parse runs: the count is the main
  // thread's (the parse never reads it) and is there when this returns.
  parse->totalLines = countLines(path);
  return true;
}

std::shared_ptr<KLEditorNotesImporter::Parse> KLEditorNotesImporter::parseWithSerial(std::uint64_t serial) const {
  for (const auto& parse : running_)
    if (parse->serial == serial) return parse;
  return nullptr;
}

void KLEditorNotesImporter::deliverStatus(const std::shared_ptr<Parse>& parse) {
  if (!parse) return;
  parse->statusPending = false;
  if (parse != current_) return;
  QString kind, found;
  {
    std::lock_guard<std::mutex> lock(parse->statusMutex);
    if (!parse->statusFound) return;
    kind = parse->statusKind;
    found = parse->statusText;
  }
  const QString text = QStringLiteral("%1 (%2)").arg(kind, found);
  if (text == status_) return;
  status_ = text;
  Q_EMIT statusChanged(status_);
}

void KLEditorNotesImporter::deliverEnd(const std::shared_ptr<Parse>& parse) {
  if (!parse) return;
  if (parse->thread.joinable()) parse->thread.join();
  std::erase(running_, parse);
  if (parse != current_) return;  // cancelled or superseded: nothing is handed over
  deliverStatus(parse);  // the last text found
  current_.reset();
  std::shared_ptr<KLEditorNotesDocument> document = std::move(parse->document);
  if (!parse->error.isEmpty()) {
    Q_EMIT failed(tr("The file '%1' could not be imported: %2").arg(parse->fileName, parse->error));
    return;
  }
  if (refusesEmptyImports_ && parse->program.notes.isEmpty()) {
    const QString what = !parse->options.markers ? tr("text generators")
                         : parse->options.textGenerators ? tr("text generators or markers")
                                                         : tr("markers");
    Q_EMIT failed(tr("The file '%1' holds no %2: there are no notes to import.").arg(parse->fileName, what));
    return;
  }
  // The hand-over, on the main thread: the document changes here only.
  KLImportedProgram& program = parse->program;
  if (program.name) document->setProgramName(*program.name);
  document->setProgramStartTC(program.start);
  document->setEditorNotes(program.notes);
  document->updateChangeCount(KLChangeCount::ReadOtherContents);
  Q_EMIT finished(document);
}

bool KLEditorNotesImporter::readProgram(const QString& path, KLImportedProgram& program, QString* error,
                                        const KLImportOptions& options) {
  std::atomic<qint64> line{0};
  std::atomic<bool> stop{false};
  const QString reason = parseFile(path, program, line, stop, [](const QString&, const QString&) {}, options);
  if (!reason.isEmpty() && error) *error = reason;
  return reason.isEmpty();
}

void KLEditorNotesImporter::abandon(const std::shared_ptr<Parse>& parse) { parse->stop = true; }

void KLEditorNotesImporter::cancel() {
  if (!current_) return;
  abandon(current_);
  current_.reset();
  status_.clear();
  Q_EMIT cancelled();
}
