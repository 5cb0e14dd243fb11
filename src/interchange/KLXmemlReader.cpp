#include "KLXmemlReader.h"

#include "KLNotesExport.h"
#include "platform/KLAddressSlot.h"
#include "platform/KLPropertyList.h"
#include "platform/KLSafeXml.h"

#include <QFile>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// A whole number as the element's text: white space around it, an optional
// sign and decimal digits, nothing else ("1e9", "0x10" and "12.5" are not).
// A fraction of zeros is still whole ("0.0", "1200.000": finishing systems
// write them so). Values too large for any use are saturated, for the
// caller's range check.
std::optional<qint64> wholeNumber(QByteArrayView text) {
  QByteArrayView digits = text.trimmed();
  if (const qsizetype point = digits.indexOf('.'); point > 0) {
    const QByteArrayView fraction = digits.sliced(point + 1);
    if (fraction.isEmpty() || !std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; }))
      return std::nullopt;
    digits = digits.first(point);
  }
  qsizetype i = 0;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  if (i == digits.size()) return std::nullopt;
  constexpr qint64 kSaturated = qint64{1} << 50;
  qint64 value = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    value = std::min(kSaturated, value * 10 + (digits[i] - '0'));
  }
  return negative ? -value : value;
}

bool upperEquals(QByteArrayView text, const char* word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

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

// A generator's start and end as read: frames from the sequence start,
// placed once the whole sequence is known.
struct GeneratorTimes {
  static constexpr std::int32_t kUnset = std::numeric_limits<std::int32_t>::min();
  std::int32_t start = kUnset, end = kUnset;
};

// The element paths and capture states of the import, fed by libxml2.
//
// The sequence's name, rate and timecode count wherever they stand among the
// top-level sequence's children (some writers put the timecode after the
// media); generator and marker times are kept as frame counts from the
// sequence start and placed on the program's timecodes when the parse ends.
class XmemlReader {
 public:
  enum Capture { Scanning = 0, Name = 3, TextValue = 4 };
  // The element names the rules look at.
  enum class Element : std::uint8_t {
    Other, GeneratorItem, ClipItem, Marker, Start, End, In, Out, Name, Comment, ParameterId, Value };

  XmemlReader(KLImportedProgram& program, std::atomic<qint64>& line, std::atomic<bool>& stop,
              KLXmemlReader::Status status, const KLImportOptions& options)
      : program_(program), line_(line), stop_(stop), status_(std::move(status)), options_(options),
        fallbackStart_(program.start) {}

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
    if (++depth_ > KLXmemlReader::kMaxDepth) {
      fail(QStringLiteral("the elements are nested more than %1 levels deep").arg(KLXmemlReader::kMaxDepth));
      return;
    }
    path_.push_back(name);
    text_.clear();
    const Element element = kindOf(name);
    kinds_.push_back(element);
    headerText_ = depth_ >= 3 && depth_ <= 5 && inSequenceHeader();
    if (options_.markers) markerElementStarted(element);
    if (element == Element::GeneratorItem && options_.textGenerators) {
      if (!countNote()) return;
      note_ = std::make_shared<KLEditorNote>();
      program_.notes.append(note_);
      generatorTimes_.emplace_back();
      note_->setElementType(QStringLiteral("Text"));
      generatorNamed_ = false;
      capture_ = Name;
    }
  }

  void characters(const char* text, int length) {
    if (headerText_ || note_ || marker_ || !items_.empty()) text_.append(text, length);
  }

  void endElement(const char* name) {
    if (!error.isEmpty()) return;
    --depth_;
    headerText_ = false;
    const Element element = kinds_.empty() ? kindOf(name) : kinds_.back();
    if (path_.size() >= 3 && path_.size() <= 5) headerElementEnded();
    if (!error.isEmpty()) return;
    if (options_.markers) markerElementEnded(element);
    if (!error.isEmpty()) return;
    elementEnded(element);
    if (!path_.empty()) path_.pop_back();
    if (!kinds_.empty()) kinds_.pop_back();
  }

  // After the parse: the program start from the sequence as read, then the
  // generators' and markers' frame counts placed on it, markers after the
  // generators in the order of the file.
  void finish() {
    placeProgramStart();
    qsizetype wrapped = 0, firstWrapped = -1, lastWrapped = -1;
    // Past 24 hours of labels, timecode starts again at 00:00:00:00.
    const auto place = [&](qint64 frames, qsizetype index) {
      const KLTimecode tc = programTimecode(frames);
      const std::int32_t day = tc.format().framesPerDay();
      if (tc.framesSinceZero() < day) return tc;
      if (firstWrapped < 0) firstWrapped = index;
      if (index != lastWrapped) ++wrapped;
      lastWrapped = index;
      return tc.withFramesSinceZero(tc.framesSinceZero() % day);
    };
    for (qsizetype i = 0; i < program_.notes.size(); ++i) {
      KLEditorNote& note = *program_.notes[i];
      const GeneratorTimes& times = generatorTimes_[static_cast<std::size_t>(i)];
      if (times.start != GeneratorTimes::kUnset) note.setPgmInTC(place(times.start, i));
      if (times.end != GeneratorTimes::kUnset) note.setPgmOutTC(place(times.end, i));
    }
    generatorTimes_ = {};
    for (const PlacedMarker& marker : placed_) {
      auto note = std::make_shared<KLEditorNote>();
      const qsizetype index = program_.notes.size();
      note->setPgmInTC(place(marker.in, index));
      if (marker.out >= 0) note->setPgmOutTC(place(marker.out, index));
      if (!isIndentation(marker.name)) note->setElementType(QString::fromUtf8(marker.name));
      if (!isIndentation(marker.comment)) note->setTitle(QString::fromUtf8(marker.comment));
      program_.notes.append(std::move(note));
    }
    placed_.clear();
    if (firstWrapped >= 0) {
      const KLEditorNote& first = *program_.notes[firstWrapped];
      program_.warnings << QStringLiteral(
                               "The sequence runs past 24 hours of timecode: the timecodes of %1 were wrapped around to "
                               "start again at 00:00:00:00. The first is %2.")
                               .arg(KLNotesExport::countOfNotes(wrapped), KLNotesExport::noteLabel(firstWrapped, first));
    }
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

  // Whether the open element is (within) the top-level sequence's name, rate
  // or timecode.
  bool inSequenceHeader() const {
    if (std::strcmp(path_[1], "sequence") != 0) return false;
    const char* child = path_[2];
    return std::strcmp(child, "name") == 0 || std::strcmp(child, "rate") == 0 || std::strcmp(child, "timecode") == 0;
  }

  // A text of white space with a line break is the writer's indentation of an
  // empty element; spaces alone are what the user typed.
  static bool isIndentation(const QByteArray& text) {
    return text.isEmpty() || (text.trimmed().isEmpty() && (text.contains('\n') || text.contains('\r')));
  }

  // Counts one more note, or fails past the bound.
  bool countNote() {
    if (++notesRead_ <= KLXmemlReader::kMaxNotes) return true;
    fail(QStringLiteral("the sequence holds more than %1 notes, more than an editor-notes document takes")
             .arg(QLocale(QLocale::English).toString(KLXmemlReader::kMaxNotes)));
    return false;
  }

  // The element's text as a count of frames, or false after failing: a whole
  // number within a day at the highest rate.
  bool frameNumber(qint64& frame) {
    const char* name = path_.empty() ? "?" : path_.back();
    const auto value = wholeNumber(text());
    if (!value) {
      fail(QStringLiteral("<%1> holds \"%2\", which is not a whole number of frames")
               .arg(QString::fromUtf8(name), QString::fromUtf8(text().trimmed()).left(40)));
      return false;
    }
    if (*value < -KLXmemlReader::kMaxFrames || *value > KLXmemlReader::kMaxFrames) {
      fail(QStringLiteral("<%1> holds %2 frames, out of range: a sequence's frame counts stay within %3 "
                          "(24 hours at 60 fps)")
               .arg(QString::fromUtf8(name), QString::fromUtf8(text().trimmed()).left(40))
               .arg(KLXmemlReader::kMaxFrames));
      return false;
    }
    frame = *value;
    return true;
  }

  // The sequence's name, rate and timecode, wherever they stand among its
  // children.
  void headerElementEnded() {
    if (pathIs({"xmeml", "sequence", "name"})) {
      if (!program_.name) program_.name = QString::fromUtf8(text());
    } else if (pathIs({"xmeml", "sequence", "rate", "timebase"})) {
      sequenceRate_.rate = timebase();
      sequenceRateRead_ = error.isEmpty();
    } else if (pathIs({"xmeml", "sequence", "rate", "ntsc"})) {
      sequenceRate_.ntsc = upperEquals(text().trimmed(), "TRUE");
    } else if (pathIs({"xmeml", "sequence", "timecode", "rate", "ntsc"})) {
      timecodeFormat_.ntsc = upperEquals(text().trimmed(), "TRUE");
      timecodeNtscRead_ = true;
    } else if (pathIs({"xmeml", "sequence", "timecode", "rate", "timebase"})) {
      timecodeFormat_.rate = timebase();
      timecodeRateRead_ = error.isEmpty();
    } else if (pathIs({"xmeml", "sequence", "timecode", "frame"})) {
      frameNumber(timecodeFrame_);
    } else if (pathIs({"xmeml", "sequence", "timecode", "displayformat"})) {
      timecodeFormat_.dropFrame = upperEquals(text().trimmed(), "DF");
    } else if (pathIs({"xmeml", "sequence", "timecode"})) {
      timecodeRead_ = true;
    }
  }

  std::uint8_t timebase() {
    const auto value = wholeNumber(text());
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint8_t>::max()) {
      fail(QStringLiteral("the sequence's timebase %1 is not a frame rate").arg(QString::fromUtf8(text().trimmed()).left(40)));
      return 0;
    }
    return static_cast<std::uint8_t>(*value);
  }

  // The program start: the sequence timecode (in its own rate, or the
  // sequence's when it names none); without one, frame 0 of the sequence's
  // rate, non-drop; without either, the document's default, with a warning.
  void placeProgramStart() {
    if (timecodeRead_ || sequenceRateRead_) {
      KLTimecodeFormat format = timecodeFormat_;
      if (!timecodeRateRead_) {
        format.rate = sequenceRate_.rate;
        if (!timecodeNtscRead_) format.ntsc = sequenceRate_.ntsc;
      }
      if (!timecodeRead_) format.dropFrame = false;
      const std::int32_t frame = timecodeRead_ ? static_cast<std::int32_t>(timecodeFrame_) : 0;
      format_ = format;
      program_.start = KLTimecode::timecodeWithFramesSinceZero(frame, format);
      const std::int32_t day = program_.start.format().framesPerDay();
      if (frame < 0 || frame >= day)
        program_.start = program_.start.withFramesSinceZero(((frame % day) + day) % day);
      format_ = program_.start.format();
    } else {
      program_.start = fallbackStart_;
      format_ = fallbackStart_.format();
      program_.warnings << QStringLiteral(
                               "The sequence gives neither a timecode nor a frame rate: the notes were placed from "
                               "the default program start, %1. Check the program start and format before using the "
                               "timecodes.")
                               .arg(QString::fromStdString(fallbackStart_.description()));
    }
  }

  // A program timecode `frames` after the sequence start (a negative count
  // gives frame 0, as for generators).
  KLTimecode programTimecode(qint64 frames) const {
    return frames >= 0 ? program_.start.timecodeByAddingFrames(static_cast<std::int32_t>(frames))
                       : KLTimecode::timecodeWithFramesSinceZero(0, format_);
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
      if (marker_) {
        markerDepth_ = depth_;
        if (!countNote()) marker_.reset();
      }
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
          frameNumber(marker_->in);
          break;
        case Element::Out:
          frameNumber(marker_->out);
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
      if (element == Element::Start) frameNumber(item.start);
      if (element == Element::In) frameNumber(item.in);
      if (element == Element::Out) frameNumber(item.out);
    } else if (depth_ == item.depth - 1) {  // the item itself
      // Its markers count in its media: placed on the timeline from the
      // item's start, when they fall within the media the item uses.
      for (PlacedMarker& marker : item.markers) {
        const qint64 in = std::max<qint64>(item.in, 0);
        if (item.start < 0 || marker.in < in || (item.out >= 0 && marker.in >= item.out)) {
          --notesRead_;
          continue;
        }
        marker.in = item.start + (marker.in - in);
        if (marker.out >= 0) marker.out = std::max(marker.in, item.start + (marker.out - in));
        placed_.push_back(std::move(marker));
      }
      items_.pop_back();
    }
  }

  void elementEnded(Element element) {
    if (!note_) return;
    const bool isStart = element == Element::Start;
    if (isStart || element == Element::End) {
      qint64 n = 0;
      if (!frameNumber(n)) return;
      GeneratorTimes& times = generatorTimes_.back();
      (isStart ? times.start : times.end) = static_cast<std::int32_t>(n);
    } else if (capture_ == Name && element == Element::Name) {
      note_->setElementType(QString::fromUtf8(text()));
      generatorNamed_ = !text().trimmed().isEmpty();
      capture_ = Scanning;
    } else if (element == Element::ParameterId && text() == "str") {
      capture_ = TextValue;
    } else if (capture_ == TextValue && element == Element::Value) {
      note_->setTitle(QString::fromUtf8(text()).replace(QLatin1Char('\r'), QLatin1Char(' ')));
      capture_ = Scanning;
      status_(note_->elementType(), note_->title());
    } else if (element == Element::GeneratorItem) {
      // A generator with neither a name nor a text is no note.
      if (!generatorNamed_ && note_->title().isEmpty()) {
        program_.notes.removeLast();
        generatorTimes_.pop_back();
        --notesRead_;
      }
      note_.reset();
      capture_ = Scanning;
    }
  }

  KLImportedProgram& program_;
  std::atomic<qint64>& line_;
  std::atomic<bool>& stop_;
  KLXmemlReader::Status status_;
  KLImportOptions options_;
  KLTimecode fallbackStart_;  // the document's default start
  std::optional<PlacedMarker> marker_;  // the marker being read
  bool markerOfItem_ = false;
  int markerDepth_ = 0;
  std::vector<ItemDraft> items_;  // the clip and generator items open, innermost last
  std::vector<PlacedMarker> placed_;
  std::vector<GeneratorTimes> generatorTimes_;  // one per generator note, in step with program_.notes
  qint64 notesRead_ = 0;
  // The names of the elements open, from the root: libxml2's own texts,
  // which last as long as the parse.
  std::vector<const char*> path_;
  std::vector<Element> kinds_;  // what each open element is, found as it started
  std::string text_;  // the text of the element that ends, as far as it is kept
  int capture_ = Scanning;
  int depth_ = 0;
  bool headerText_ = false;  // the open element is part of the sequence's name, rate or timecode
  bool generatorNamed_ = false;
  KLEditorNotePtr note_;
  static constexpr int kKnownBits = 7;
  static constexpr std::size_t kKnownSlots = std::size_t{1} << kKnownBits;
  struct KnownName {
    const char* name = nullptr;
    Element element = Element::Other;
  };
  std::array<KnownName, kKnownSlots> known_{};
  std::size_t knownCount_ = 0;
  // The sequence as read so far (a rate of 0 reads as 24).
  KLTimecodeFormat sequenceRate_{0, false, false};
  KLTimecodeFormat timecodeFormat_{0, false, false};
  bool sequenceRateRead_ = false, timecodeRead_ = false, timecodeRateRead_ = false, timecodeNtscRead_ = false;
  qint64 timecodeFrame_ = 0;
  // The format of the program's timecodes, once placed.
  KLTimecodeFormat format_{0, false, false};
};

}  // namespace

QString KLXmemlReader::readFile(const QString& path, KLImportedProgram& program, std::atomic<qint64>& line,
                                std::atomic<bool>& stop, const Status& status, const KLImportOptions& options) {
  QFile file(path);
  QString refused;
  if (!KLPropertyList::openRegularFile(file, &refused)) return refused;
  if (file.size() > KLXmemlReader::kMaxFileSize)
    return QStringLiteral("the file is larger than %1 GB, more than an import reads")
        .arg(KLXmemlReader::kMaxFileSize >> 30);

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
  if (reason.isEmpty() && !stop.load()) reader.finish();
  line.store(xmlSAX2GetLineNumber(reader.context));
  if (reader.context->myDoc) xmlFreeDoc(reader.context->myDoc);
  xmlFreeParserCtxt(reader.context);
  return reason;
}
