#pragma once

// KLPageCountFormatter: script length in whole eighths of a page as pages and
// eighths ("1 5/8" for 13 eighths).
//
// Printing: -7..7 print as "n/8" ("0/8", "-3/8"); others as "p e/8" with both
// parts truncated toward zero ("1 0/8", "-1 -5/8"): a whole page still shows
// its 0/8.
//
// Reading: up to three integers, white space skipped before each, each
// attempt starting where the last stopped ("1 5/8" reads 1 and 5, then stops
// at "/"). Two integers p, e with e <= 7 (and a third, if read, exactly 8) give
// 8p + e. A lone integer is a count of eighths and must be 7 or less ("5" is
// 5/8; a whole page is written "1 0/8"). Anything else fails with "Failed to
// parse valid page count from string". Values are signed 32-bit integers; no
// typing aid.

#include "platform/KLFormatter.h"

#include <cstdint>
#include <optional>

class KLPageCountFormatter : public KLFormatter {
 public:
  static QString stringForEighths(std::int64_t eighths);
  static std::optional<std::int32_t> eighthsFromString(QStringView text) noexcept;

  std::optional<QString> stringForObjectValue(const QVariant& value) const override;
  KLFormatterParse getObjectValue(const QString& text) const override;
};
