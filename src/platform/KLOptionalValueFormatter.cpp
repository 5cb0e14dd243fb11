/*
 * Settles the empty case before a wrapped formatter is asked, when printing and when parsing, and
 * forwards the rest.
 */
#include "KLOptionalValueFormatter.h"

std::optional<QString> KLOptionalValueFormatter::stringForObjectValue(const QVariant& value) const {
  // An engaged optional, not nullopt.
  if (!value.isValid()) return QString();
  return formatter_.stringForObjectValue(value);
}

KLFormatterParse KLOptionalValueFormatter::getObjectValue(const QString& text) const {
  // Trimming serves this test only: " 12 " is passed on with its spaces.
  if (text.trimmed().isEmpty()) return KLFormatterParse::success(QVariant());
  return formatter_.getObjectValue(text);
}

KLPartialString KLOptionalValueFormatter::isPartialStringValid(const QString& proposed, KLTextRange proposedSelection,
                                                               const QString& original,
                                                               KLTextRange originalSelection) const {
  // Empty proposals go to the wrapped formatter too.
  return formatter_.isPartialStringValid(proposed, proposedSelection, original, originalSelection);
}
