#pragma once

// KLNumberFormatter: whole numbers as plain decimal text ("86400", no digit
// grouping), with optional bounds.
//
// Reading accepts surrounding white space, an optional sign and decimal
// digits; anything else, or a number outside the bounds, is refused with a
// sentence the user can act on. The typing aid lets through only text that can
// still become a number (digits, and a leading "-" when negatives are
// allowed); any other keystroke is refused, leaving the field as it was.
// Values are read and produced as qint64.

#include "KLFormatter.h"

#include <cstdint>

class KLNumberFormatter : public KLFormatter {
 public:
  std::optional<qint64> minimum() const noexcept { return minimum_; }
  void setMinimum(std::optional<qint64> value) noexcept { minimum_ = value; }
  std::optional<qint64> maximum() const noexcept { return maximum_; }
  void setMaximum(std::optional<qint64> value) noexcept { maximum_ = value; }

  std::optional<QString> stringForObjectValue(const QVariant& value) const override;
  KLFormatterParse getObjectValue(const QString& text) const override;
  KLPartialString isPartialStringValid(const QString& proposed, KLTextRange proposedSelection,
                                       const QString& original, KLTextRange originalSelection) const override;

 private:
  std::optional<qint64> minimum_;
  std::optional<qint64> maximum_;
};
