/*
 * Converts between a count of seconds and mm:ss text, with getObjectValue() resting on
 * secondsFromString() and stringForObjectValue() on stringForSeconds(), each turning a missing
 * result into a failed parse or an empty optional.
 */
#include "KLDurationFormatter.h"

#include "KLIntegerScanner.h"

#include <cstdlib>
#include <limits>

QString KLDurationFormatter::stringForSeconds(std::int64_t seconds) const {
  // The magnitude of the most negative value too.
  const std::uint64_t magnitude = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
  QString text;
  if (seconds < 0 || alwaysShowSign_) {
    const char16_t sign = seconds < 0 ? u'\u2212' : (seconds > 0 ? u'+' : u'\u2002');
    text.append(QChar(sign)).append(QLatin1Char(' '));
  }
  const std::uint64_t minutes = magnitude / 60;
  const std::uint64_t secs = magnitude % 60;
  // Two is the least number of digits, not a limit: 125 gives 02:05 and 6000 gives 100:00.
  text.append(QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0')));
  return text;
}

std::optional<std::int32_t> KLDurationFormatter::secondsFromString(QStringView text) noexcept {
  KLText::IntegerScanner<QStringView, KLText::SkipDurationSeparators> scanner(text);
  const auto minutes = scanner.scanInt();
  const auto seconds = minutes ? scanner.scanInt() : std::nullopt;
  std::int64_t value;
  if (seconds && *seconds <= 59) {
    // Widened before multiplying, since a scanned 32-bit number times 60 can overflow 32 bits; the
    // range check below then sees the true value.
    value = std::int64_t{*minutes} * 60 + *seconds;
  } else if (minutes) {
    // Remainder and quotient both keep the sign, so -130 gives -30 + -60 = -90, the mirror of 130.
    value = (*minutes % 100) + (*minutes / 100) * std::int64_t{60};
  } else {
    return std::nullopt;
  }
  // A duration that does not fit the 32-bit value is refused rather than wrapped.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<QString> KLDurationFormatter::stringForObjectValue(const QVariant& value) const {
  const auto seconds = KLVariantToInt64(value);
  if (!seconds) return std::nullopt;
  return stringForSeconds(*seconds);
}

KLFormatterParse KLDurationFormatter::getObjectValue(const QString& text) const {
  const auto seconds = secondsFromString(text);
  if (!seconds) return KLFormatterParse::failure(QStringLiteral("Failed to parse valid mm:ss duration from string"));
  return KLFormatterParse::success(QVariant(*seconds));
}
