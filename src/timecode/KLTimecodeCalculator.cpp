/*
 * Holds a source in, a source out, a program start and a tape of durations in one source format,
 * and gives the in, out and duration converted to a second format. The setters of the source side
 * and the tape register an undo that calls the same setter with the old value. Converted values
 * are computed on request through the converter and are absent while conversionIndex_ is negative.
 * Changing the source format re-expresses the values by their digits, rebuilds the list of
 * conversions and empties the undo history. restore and store exchange this state with the user
 * defaults as text and frame counts.
 */
#include "KLTimecodeCalculator.h"

#include "platform/KLLog.h"
#include "KLTimecodeFormatter.h"

#include <algorithm>
#include <limits>

namespace {

const KLTimecodeFormat k2398{24, true, false};
const KLTimecodeFormat k2997DF{30, true, true};

KLTimecode at2398(int second) { return KLTimecode::timecodeWithHour(1, 0, std::int8_t(second), 0, k2398); }

QString text(const KLTimecode& tc) { return QString::fromStdString(tc.stringValue()); }
QString nameOf(const KLTimecodeFormat& format) { return QString::fromStdString(format.name()); }

}  // namespace

// restore falls back on these key by key, so the source format name must be a supported one and
// the timecodes must parse.
QVariantMap KLTimecodeCalculator::registeredDefaults() {
  using D = DefaultsKeys;
  return {
      {D::windowVisible, true},
      {D::sourceInTC, text(at2398(0))},
      {D::sourceOutTC, text(at2398(1))},
      {D::sourcePgmStartTC, text(at2398(0))},
      {D::sourceFormat, nameOf(k2398)},
      {D::convertedFormat, nameOf(k2997DF)},
      {D::tape, QVariantList()},
  };
}

KLTimecodeCalculator::KLTimecodeCalculator()
    : converter_(std::make_shared<KLTimecodeConverter>()), sourceIn_(at2398(0)), sourceOut_(at2398(1)) {
  undo_.setGroupsByEvent(true);
  converter_->setNativePgmStartTC(at2398(0));
  converter_->setDisplayPgmStartTC(at2398(0));
  undo_.disableUndoRegistration();
  setSourceFormat(k2398);
  undo_.enableUndoRegistration();
}

const KLClassDescription& KLTimecodeCalculator::classDescription() const {
  static const KLClassDescription description = [] {
    using C = KLTimecodeCalculator;
    using K = Keys;
    // The converted values share one list of inputs; a new input to the conversion has to be added
    // here. convertedInTC does not use sourceOutTC, but is still listed as depending on it.
    const QStringList conversion = {K::sourceInTC, K::sourceOutTC, K::programStartTC, K::conversionIndex};
    return KLClassDescription()
        .property(K::programStartTC, &C::programStartTC, &C::setProgramStartTC)
        .property(K::sourceInTC, &C::sourceInTC, &C::setSourceInTC)
        .property(K::sourceOutTC, &C::sourceOutTC, &C::setSourceOutTC)
        .derived(K::sourceDuration, &C::sourceDuration, &C::setSourceDuration, {K::sourceInTC, K::sourceOutTC})
        .property(K::conversionIndex, &C::conversionIndex, &C::setConversionIndex)
        .readOnly(K::convertedInTC, &C::convertedInTC, conversion)
        .readOnly(K::convertedOutTC, &C::convertedOutTC, conversion)
        .readOnly(K::convertedDuration, &C::convertedDuration, conversion);
  }();
  return description;
}

KLTimecode KLTimecodeCalculator::reexpressed(const KLTimecode& tc, const KLTimecodeFormat& format) {
  // Going through text keeps the digits and lets the frame count change: 01:00:00:00 is 86400
  // frames at 24 and 90000 at 25. Unlike withDigitsInFormat, this sets no limit on the frame, so
  // 01:00:00:29 taken from 30 to 25 becomes 01:00:01:04.
  return KLTimecode::timecodeWithString(QStringView(text(tc)), format)
      .value_or(KLTimecode::timecodeWithFramesSinceZero(0, format));
}

std::int32_t KLTimecodeCalculator::reexpressedDuration(std::int32_t frames, const KLTimecodeFormat& from,
                                                      const KLTimecodeFormat& to) {
  const std::int64_t magnitude = frames < 0 ? -std::int64_t(frames) : frames;
  // Whole days are carried over separately because drop-frame labels wrap around a day and hours
  // have only eight bits; just the rest goes through its digits. For example, -48 frames at 24
  // have the digits 00:00:02:00, which at 25 give -50.
  const std::int64_t days = magnitude / from.framesPerDay();
  const KLTimecode rest = KLTimecode::timecodeWithFramesSinceZero(std::int32_t(magnitude % from.framesPerDay()), from);
  const std::int64_t result = days * to.framesPerDay() + reexpressed(rest, to).framesSinceZero();
  const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  // The limits are symmetric, so a result can be negated in 32 bits.
  return std::int32_t(std::clamp<std::int64_t>(frames < 0 ? -result : result, -limit, limit));
}

// The source side: each change an undo step of its own.

void KLTimecodeCalculator::setProgramStartTC(const KLTimecode& start) {
  // Read before the change, because the undo has to bring it back. Undoing calls this setter
  // again, which registers the opposite step and derives the converted start anew.
  const KLTimecode old = programStartTC();
  changeValueForKey(Keys::programStartTC, [&] {
    converter_->setNativePgmStartTC(start);
    // The converted start keeps the program start's digits.
    if (conversionIndex_ >= 0) {
      converter_->setDisplayPgmStartTC(reexpressed(start, converter_->displayPgmStartTC().format()));
    }
  });
  undo_.registerUndo(this, [this, old] { setProgramStartTC(old); });
}

void KLTimecodeCalculator::setSourceInTC(const KLTimecode& tc) {
  const KLTimecode old = sourceIn_;
  changeValueForKey(Keys::sourceInTC, [&] { sourceIn_ = tc; });
  undo_.registerUndo(this, [this, old] { setSourceInTC(old); });
}

void KLTimecodeCalculator::setSourceOutTC(const KLTimecode& tc) {
  const KLTimecode old = sourceOut_;
  changeValueForKey(Keys::sourceOutTC, [&] { sourceOut_ = tc; });
  undo_.registerUndo(this, [this, old] { setSourceOutTC(old); });
}

KLTimecode KLTimecodeCalculator::sourceDuration() const {
  // Negating through unsigned arithmetic is defined for the whole 32-bit range. With out
  // 01:00:01:00 and in 01:00:00:00 at 23.98 this is 86424 - 86400 = 24 frames, or 00:00:01:00; an
  // out before the in gives a negative count.
  return sourceOut_.timecodeByAddingFrames(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(sourceIn_.framesSinceZero())));
}

void KLTimecodeCalculator::setSourceDuration(const KLTimecode& duration) {
  // The in point stays and the out point moves, so the undo step is the one setSourceOutTC
  // registers.
  setSourceOutTC(sourceIn_.timecodeByAddingFrames(duration.framesSinceZero()));
}

// The converted side

std::optional<KLTimecode> KLTimecodeCalculator::convertedStartTC() const {
  if (conversionIndex_ < 0) return std::nullopt;
  return converter_->displayPgmStartTC();
}

std::optional<KLTimecode> KLTimecodeCalculator::convertedInTC() const {
  if (conversionIndex_ < 0) return std::nullopt;
  return converter_->convertToDisplayTC(sourceIn_);
}

std::optional<KLTimecode> KLTimecodeCalculator::convertedOutTC() const {
  if (conversionIndex_ < 0) return std::nullopt;
  return converter_->convertToDisplayTC(sourceOut_);
}

std::optional<KLTimecode> KLTimecodeCalculator::convertedDuration() const {
  const auto in = convertedInTC();
  const auto out = convertedOutTC();
  if (!in || !out) return std::nullopt;
  return out->timecodeByAddingFrames(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(in->framesSinceZero())));
}

void KLTimecodeCalculator::setSourceFormat(const KLTimecodeFormat& format) {
  // Not a step: a new source format empties the history.
  undo_.disableUndoRegistration();
  // With the index at -1 the converted getters return nothing and setProgramStartTC leaves the
  // converted start alone while conversions_ still belongs to the old format.
  changeValueForKey(Keys::conversionIndex, [&] { conversionIndex_ = -1; });
  // The tape's durations keep their digits, as the program start, in and out do.
  const KLTimecodeFormat old = sourceFormat();
  std::vector<TapeLine> tape = tape_;
  for (TapeLine& line : tape) line.frames = reexpressedDuration(line.frames, old, format);
  setTape(tape);
  setProgramStartTC(reexpressed(programStartTC(), format));
  setSourceInTC(reexpressed(sourceIn_, format));
  setSourceOutTC(reexpressed(sourceOut_, format));
  conversions_ = KLTimecodeConverter::validDisplayFormatsForNativeTC(programStartTC());
  std::sort(conversions_.begin(), conversions_.end(), [](const KLDisplayFormatChoice& a, const KLDisplayFormatChoice& b) {
    return a.format.format() < b.format.format();
  });
  chooseConversion(conversions_.empty() ? -1 : 0);
  undo_.enableUndoRegistration();
  undo_.removeAllActions();
}

void KLTimecodeCalculator::setConversionIndex(qint64 index) {
  // -1 is refused too: callers can switch conversions but not turn them off.
  if (index < 0 || index >= qint64(conversions_.size())) return;
  chooseConversion(index);
}

// The index must be -1 or within conversions_. No undo is registered, so a change of conversion is
// not a step.
void KLTimecodeCalculator::chooseConversion(qint64 index) {
  changeValueForKey(Keys::conversionIndex, [&] {
    conversionIndex_ = index;
    if (index >= 0) {
      converter_->setDisplayPgmStartTC(reexpressed(programStartTC(), conversions_[std::size_t(index)].format.format()));
    }
  });
}

// The tape

void KLTimecodeCalculator::setTape(const std::vector<TapeLine>& tape) {
  // The undo keeps a copy of the whole former tape, so adding and removing lines need no undo code
  // of their own.
  const std::vector<TapeLine> old = tape_;
  changeValueForKey(Keys::tape, [&] { tape_ = tape; });
  undo_.registerUndo(this, [this, old] { setTape(old); });
}

void KLTimecodeCalculator::addToTape(std::int32_t frames) {
  std::vector<TapeLine> tape = tape_;
  tape.push_back({frames});
  setTape(tape);
}

void KLTimecodeCalculator::removeTapeLine(std::size_t line) {
  if (line >= tape_.size()) return;
  std::vector<TapeLine> tape = tape_;
  tape.erase(tape.begin() + std::ptrdiff_t(line));
  setTape(tape);
}

std::int64_t KLTimecodeCalculator::tapeTotalFrames() const {
  // Summed in 64 bits because the 32-bit lines can together exceed their own range.
  std::int64_t total = 0;
  for (const TapeLine& line : tape_) total += line.frames;
  return total;
}

QString KLTimecodeCalculator::tapeText() const {
  const KLTimecodeFormat format = sourceFormat();
  // A duration past a day counts its hours on: each day is 24 hours of the
  // same labels.
  const auto lineText = [&format](const QString& sign, std::int64_t frames) {
    const std::int64_t magnitude = frames < 0 ? -frames : frames;
    const std::int64_t day = format.framesPerDay();
    // The remainder is below one day, so it fits 32 bits and its hour has two digits, which mid(2)
    // relies on below.
    const KLTimecode rest = KLTimecode::timecodeWithFramesSinceZero(std::int32_t(magnitude % day), format);
    QString digits = text(rest);
    if (magnitude >= day) {
      // A day plus one hour gives 1 + 24 * 1 = 25 and prints 25:00:00:00.
      const std::int64_t hours = rest.tcHour() + 24 * (magnitude / day);
      digits = QString::number(hours) + digits.mid(2);
    }
    // The digits show the magnitude and the count in brackets keeps its sign: -48 at 24 shows
    // 00:00:02:00 and (-48). A negative total shows its sign only there, since its prefix is "=".
    return QStringLiteral("%1 %2  (%3)").arg(sign, digits).arg(frames);
  };
  QString out;
  for (const TapeLine& line : tape_) out += lineText(line.frames < 0 ? "-" : "+", line.frames) + '\n';
  out += lineText("=", tapeTotalFrames()) + '\n';
  return out;
}

// Between launches

void KLTimecodeCalculator::restore(const KLUserDefaults& defaults) {
  using D = DefaultsKeys;
  const QVariantMap fallback = registeredDefaults();
  const auto stored = [&](const QString& key) {
    const QVariant value = defaults.objectForKey(key);
    return value.isValid() ? value.toString() : fallback.value(key).toString();
  };
  std::optional<KLTimecodeFormat> format = KLTimecodeFormat::named(stored(D::sourceFormat).toStdString());
  if (!format) {
    KLLog(QStringLiteral("KLTimecodeCalculator: no format is named \"%1\"; using %2")
              .arg(stored(D::sourceFormat), fallback.value(D::sourceFormat).toString()));
    format = KLTimecodeFormat::named(fallback.value(D::sourceFormat).toString().toStdString());
  }
  // As a typed field reads it: a stored "100:40:43:03" is not a timecode.
  KLTimecodeFormatter field;
  field.setReferenceFormatTC(format->sampleTimecode());
  field.setAllowsNullTC(false);
  const auto read = [&](const QString& key) {
    const KLTimecodeParse parse = field.parseTimecode(stored(key));
    if (parse.ok && parse.value) return *parse.value;
    KLLog(QStringLiteral("KLTimecodeCalculator: \"%1\" stored for %2 is not a timecode; using %3")
              .arg(stored(key), key, fallback.value(key).toString()));
    return *KLTimecode::timecodeWithString(QStringView(fallback.value(key).toString()), *format);
  };
  // This comes before the other values because it re-expresses them and rebuilds conversions_. It
  // also ends by enabling undo registration, so registration is disabled again below.
  setSourceFormat(*format);
  undo_.disableUndoRegistration();
  setProgramStartTC(read(D::sourcePgmStartTC));
  setSourceInTC(read(D::sourceInTC));
  setSourceOutTC(read(D::sourceOutTC));
  const QString converted = stored(D::convertedFormat);
  // An unmatched name leaves the first conversion, which setSourceFormat chose.
  for (std::size_t i = 0; i < conversions_.size(); ++i) {
    if (QString::fromStdString(conversions_[i].format.formatName()) == converted) {
      chooseConversion(qint64(i));
      break;
    }
  }
  std::vector<TapeLine> tape;
  const std::int32_t day = format->framesPerDay();
  for (const QVariant& frames : defaults.objectForKey(D::tape).toList()) {
    // Settings files keep numbers as text: "48" is as good as 48.
    bool whole = false;
    const qlonglong value = frames.toString().toLongLong(&whole);
    // The bounds also make the cast to 32 bits below exact. Text such as "1.5" leaves whole false,
    // and one such line discards those already read.
    if (!whole || value <= -day || value >= day) {
      KLLog(QStringLiteral("KLTimecodeCalculator: the stored tape has a line \"%1\" that is not a duration within a "
                           "day; the tape starts empty")
                .arg(frames.toString()));
      tape.clear();
      break;
    }
    tape.push_back({std::int32_t(value)});
  }
  setTape(tape);
  undo_.enableUndoRegistration();
  undo_.removeAllActions();
}

void KLTimecodeCalculator::store(KLUserDefaults& defaults) const {
  using D = DefaultsKeys;
  // The text does not carry the rate, so the source format is stored by name and restore resolves
  // it before reading these.
  defaults.setObject(text(sourceIn_), D::sourceInTC);
  defaults.setObject(text(sourceOut_), D::sourceOutTC);
  defaults.setObject(text(programStartTC()), D::sourcePgmStartTC);
  defaults.setObject(nameOf(sourceFormat()), D::sourceFormat);
  if (const auto converted = convertedStartTC()) {
    defaults.setObject(nameOf(converted->format()), D::convertedFormat);
  } else {
    defaults.removeObjectForKey(D::convertedFormat);
  }
  QVariantList tape;
  for (const TapeLine& line : tape_) tape.append(line.frames);
  defaults.setObject(tape, D::tape);
}
