/*
 * Converts between whole numbers in a QVariant and plain decimal text. isPartialStringValid
 * screens text as it is typed, getObjectValue parses the finished text and checks it against the
 * bounds, and stringForObjectValue goes the other way. The typing check is the looser of the two
 * on purpose: an empty text or a lone "-" passes it, and only the parse refuses them.
 */
#include "KLNumberFormatter.h"

#include <limits>

namespace {

bool isDigit(QChar c) { return c.isDigit(); }

}  // namespace

std::optional<QString> KLNumberFormatter::stringForObjectValue(const QVariant& value) const {
  switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
      // The cast drops the fraction without rounding: 2.9 gives "2", -2.9 gives "-2".
      return QString::number(static_cast<qint64>(value.toDouble()));
    default:
      break;
  }
  if (!KLVariantToInt32(value)) return std::nullopt;
  return QString::number(value.toLongLong());
}

KLFormatterParse KLNumberFormatter::getObjectValue(const QString& text) const {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < trimmed.size() && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) {
    negative = trimmed[i] == QLatin1Char('-');
    ++i;
  }
  if (i == trimmed.size()) return KLFormatterParse::failure(QStringLiteral("Please enter a whole number."));
  qint64 magnitude = 0;
  bool tooLarge = false;
  for (; i < trimmed.size(); ++i) {
    if (!isDigit(trimmed[i])) return KLFormatterParse::failure(QStringLiteral("Please enter a whole number."));
    // Tested before multiplying, with room for a last digit of 9, so magnitude cannot overflow.
    // The loop still runs on, so a later letter gets the whole-number message.
    if (magnitude > (std::numeric_limits<qint64>::max() - 9) / 10) {
      tooLarge = true;
    } else {
      magnitude = magnitude * 10 + trimmed[i].digitValue();
    }
  }
  const qint64 value = negative ? -magnitude : magnitude;
  // Once tooLarge is set, value holds only the leading digits, so the sign tells which bound was
  // passed.
  if (minimum_ && (value < *minimum_ || (tooLarge && negative)))
    return KLFormatterParse::failure(QStringLiteral("The number must be %1 or more.").arg(*minimum_));
  if (maximum_ && (value > *maximum_ || (tooLarge && !negative)))
    return KLFormatterParse::failure(QStringLiteral("The number must be %1 or less.").arg(*maximum_));
  if (tooLarge) return KLFormatterParse::failure(QStringLiteral("The number is too large."));
  return KLFormatterParse::success(QVariant::fromValue(value));
}

KLPartialString KLNumberFormatter::isPartialStringValid(const QString& proposed, KLTextRange, const QString& original,
                                                        KLTextRange originalSelection) const {
  const bool negativesAllowed = !minimum_ || *minimum_ < 0;
  for (qsizetype i = 0; i < proposed.size(); ++i) {
    const QChar c = proposed[i];
    if (isDigit(c)) continue;
    if (i == 0 && negativesAllowed && c == QLatin1Char('-')) continue;
    return KLPartialString::replace(original, originalSelection.location);
  }
  return KLPartialString::accept();
}
