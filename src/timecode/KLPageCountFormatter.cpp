/*
 * Turns a count of eighths into page text and page text back into a count, with the instance
 * methods wrapping the static ones for KLFormatter's variant values and success or failure
 * results.
 */
#include "KLPageCountFormatter.h"

#include "KLIntegerScanner.h"

#include <limits>

QString KLPageCountFormatter::stringForEighths(std::int64_t eighths) {
  // Without this branch -3 would print as "0 -3/8", since -3 / 8 truncates to 0.
  if (eighths >= -7 && eighths <= 7) return QStringLiteral("%1/8").arg(eighths);
  return QStringLiteral("%1 %2/8").arg(eighths / 8).arg(eighths % 8);
}

std::optional<std::int32_t> KLPageCountFormatter::eighthsFromString(QStringView text) noexcept {
  KLText::IntegerScanner<QStringView, KLText::SkipWhitespace> scanner(text);
  const auto first = scanner.scanInt();
  const auto second = scanner.scanInt();
  const auto third = scanner.scanInt();
  std::int64_t value;
  if (first && second) {
    // Only the upper bound is tested, so a negative second part passes: "-1 -5/8" gives -8 - 5 =
    // -13, the count it was printed from.
    if (*second > 7 || (third && *third != 8)) return std::nullopt;
    value = std::int64_t{*first} * 8 + *second;
  } else if (first) {
    if (*first > 7) return std::nullopt;
    value = *first;
  } else {
    return std::nullopt;
  }
  // A count that does not fit the 32-bit value is refused rather than wrapped.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<QString> KLPageCountFormatter::stringForObjectValue(const QVariant& value) const {
  const auto eighths = KLVariantToInt64(value);
  if (!eighths) return std::nullopt;
  return stringForEighths(*eighths);
}

KLFormatterParse KLPageCountFormatter::getObjectValue(const QString& text) const {
  const auto eighths = eighthsFromString(text);
  if (!eighths) return KLFormatterParse::failure(QStringLiteral("Failed to parse valid page count from string"));
  return KLFormatterParse::success(QVariant(*eighths));
}
