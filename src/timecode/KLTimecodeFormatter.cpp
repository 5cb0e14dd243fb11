/*
 * Translates between timecodes and field text, and reshapes the text while it is being typed.
 * Keystrokes go through isPartialStringValid, finished text through getObjectValue to
 * parseTimecode, and values to show through stringForObjectValue to stringForTimecode. Whether
 * frameCountFormatter_ exists switches typing, reading and showing between timecode text and plain
 * counts. The one-frame shift of subtractFrame_ is applied in opposite directions when showing and
 * reading, so the two must change together.
 */
#include "KLTimecodeFormatter.h"

#include "KLIntegerScanner.h"
#include "platform/KLLog.h"

#include <limits>

namespace {

const QString kRequired = QStringLiteral("A timecode value is required.");
const QString kInvalid = QStringLiteral("Invalid timecode expression.");
const QString kOutOfRange = QStringLiteral("Timecode is out of range for %1.");
const QString kBadReference = QStringLiteral("Reference timecode format is invalid!");

bool isSeparatorKey(QChar c) {
  return c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

}  // namespace

KLTimecodeFormatter::KLTimecodeFormatter() = default;
KLTimecodeFormatter::~KLTimecodeFormatter() = default;
// The frame count formatter moves along, which leaves the source object in timecode text mode.
KLTimecodeFormatter::KLTimecodeFormatter(KLTimecodeFormatter&&) noexcept = default;
KLTimecodeFormatter& KLTimecodeFormatter::operator=(KLTimecodeFormatter&&) noexcept = default;

void KLTimecodeFormatter::setShowAsFrameCount(bool show) {
  if (show && !frameCountFormatter_) {
    frameCountFormatter_ = std::make_unique<KLNumberFormatter>();
    // These limits keep an accepted count inside 32 bits, which the narrowing cast in
    // parseTimecode relies on.
    frameCountFormatter_->setMinimum(0);
    frameCountFormatter_->setMaximum(std::numeric_limits<std::int32_t>::max());
  } else if (!show) {
    frameCountFormatter_.reset();
  }
}

bool KLTimecodeFormatter::isAdmittedReferenceFormat(const KLTimecode& format) noexcept {
  switch (format.tcRate()) {
    case 24:
    case 30:
    case 60:
      return !format.dropFrame() || format.ntsc();
    case 25:
    case 50:
      return !format.ntsc() && !format.dropFrame();
    default:
      return false;
  }
}

std::optional<QString> KLTimecodeFormatter::stringForTimecode(const std::optional<KLTimecode>& tc) const {
  if (!tc) return std::nullopt;
  // Shifted before the choice of text or count, so both modes agree: at 24 fps an out point of
  // frame 240 shows as 00:00:09:23 or 239.
  const KLTimecode shown = subtractFrame_ ? tc->timecodeByAddingFrames(-1) : *tc;
  if (frameCountFormatter_) return frameCountFormatter_->stringForObjectValue(QVariant(shown.framesSinceZero()));
  char buffer[KLTimecode::kMaxStringLength];
  return QString::fromLatin1(buffer, static_cast<qsizetype>(shown.writeString(buffer)));
}

KLTimecodeParse KLTimecodeFormatter::parseTimecode(QStringView text) const {
  if (text.isEmpty()) {
    if (allowsNullTC_) return {true, std::nullopt, {}};
    return {false, std::nullopt, kRequired};
  }
  const KLTimecode& ref = referenceFormatTC_;
  KLTimecode value;
  if (frameCountFormatter_) {
    const KLFormatterParse number = frameCountFormatter_->getObjectValue(text.toString());
    if (!number.ok) return {false, std::nullopt, number.error};
    value = ref.withFramesSinceZero(static_cast<std::int32_t>(number.value.toLongLong()));
  } else {
    const auto fields = KLText::scanTimecodeFields(text);
    if (!fields) return {false, std::nullopt, kInvalid};
    std::int32_t frame = fields->frame;
    // Must run before the fields are narrowed to 8 bits below, where an hour of 257 would turn
    // into 1.
    if (fields->hour < 0 || fields->hour > 23 || fields->minute < 0 || fields->minute > 59 || fields->second < 0 ||
        fields->second > 59 || frame < 0 || frame >= ref.tcRate()) {
      return {false, std::nullopt, kOutOfRange.arg(QString::fromStdString(ref.formatName()))};
    }
    // Checked only for timecode text; a frame count is read without this test. A reference rate of
    // 0 has already failed the frame range check above.
    if (!isAdmittedReferenceFormat(ref)) {
      KLLog(QStringLiteral("KLTimecodeFormatter getObjectValue: reference TC format invalid (rate=%1, ntsc=%2, dropFrame=%3)")
                .arg(ref.tcRate())
                .arg(ref.ntsc() ? 1 : 0)
                .arg(ref.dropFrame() ? 1 : 0));
      return {false, std::nullopt, kBadReference};
    }
    if (ref.dropFrame()) {
      // Two labels are skipped at 30 fps and four at 60: at 59.94 DF, 00:01:00:03 becomes frame 4,
      // while 00:10:00:03 stays.
      const std::int32_t drop = ref.tcRate() / 15;
      if (fields->second == 0 && fields->minute % 10 != 0 && frame < drop) frame = drop;
    }
    value = KLTimecode::timecodeWithHour(static_cast<std::int8_t>(fields->hour), static_cast<std::int8_t>(fields->minute),
                                         static_cast<std::int8_t>(fields->second), static_cast<std::int8_t>(frame),
                                         ref.format());
  }
  // Undoes the shift made for display: 00:00:09:23 typed at 24 fps is stored as 00:00:10:00.
  if (subtractFrame_) value = value.timecodeByAddingFrames(1);
  return {true, value, {}};
}

std::optional<QString> KLTimecodeFormatter::stringForObjectValue(const QVariant& value) const {
  // Without this check, value() would turn a null or foreign QVariant into a default timecode and
  // show it as if it were real.
  if (value.metaType() != QMetaType::fromType<KLTimecode>()) return std::nullopt;
  return stringForTimecode(value.value<KLTimecode>());
}

KLFormatterParse KLTimecodeFormatter::getObjectValue(const QString& text) const {
  KLTimecodeParse parse = parseTimecode(text);
  if (!parse.ok) return KLFormatterParse::failure(parse.error);
  return KLFormatterParse::success(parse.value ? QVariant::fromValue(*parse.value) : QVariant());
}

KLPartialString KLTimecodeFormatter::isPartialStringValid(const QString& proposed, KLTextRange proposedSelection,
                                                          const QString& original, KLTextRange originalSelection) const {
  if (frameCountFormatter_)
    return frameCountFormatter_->isPartialStringValid(proposed, proposedSelection, original, originalSelection);
  if (proposed.isEmpty()) return KLPartialString::accept();
  // Deleting the last character is shown as it stands, so a ":" left at the
  // end stays.
  if (originalSelection.location == original.size() - 1 && originalSelection.length == 1 &&
      proposed.size() == original.size() - 1) {
    return KLPartialString::accept();
  }

  const qsizetype insertion = proposedSelection.location;
  QString rebuilt;
  rebuilt.reserve(11);
  int digits = 0;
  qsizetype cursor = 0;
  for (qsizetype i = 0; i < proposed.size(); ++i) {
    const QChar c = proposed[i];
    if (!c.isDigit()) continue;
    if (digits == 8) return KLPartialString::replace(original, originalSelection.location);
    qsizetype appended = 1;
    if (digits == 2 || digits == 4 || digits == 6) {
      rebuilt.append(QLatin1Char(':'));
      appended = 2;
    }
    rebuilt.append(c);
    ++digits;
    // The cursor advances by what each digit before it adds, colons included: "123" with the
    // cursor at 3 becomes "12:3" with the cursor at 4.
    if (i < insertion) cursor += appended;
  }

  if (isSeparatorKey(proposed.back()) && digits <= 7) {
    bool complete = true;
    if (digits % 2 == 1) {
      // The zero goes in front of the lone last digit, so "12:3:" gives "12:03". With seven digits
      // this fills the frames field, and no further field is opened.
      rebuilt.insert(rebuilt.size() - 1, QLatin1Char('0'));
      ++cursor;
      if (digits == 7) {
        complete = false;
      } else {
        ++digits;
      }
    }
    if (complete) {
      // A separator typed into an empty field gives "00" without a colon; otherwise the next field
      // is opened as "00" and the cursor moves past it.
      rebuilt.append(digits == 0 ? QStringLiteral("00") : QStringLiteral(":00"));
      cursor += digits == 0 ? 2 : 3;
    }
  }
  return KLPartialString::replace(rebuilt, cursor);
}
