#pragma once

// KLDurationFormatter: whole seconds as minutes and seconds ("02:05").
//
// Printing: "mm:ss" of the absolute value, minutes not limited to two digits
// (6000 prints 100:00). A negative value is preceded by U+2212 MINUS SIGN and a
// space. With alwaysShowSign, a positive value gets "+ " and zero gets U+2002
// EN SPACE and a space, so that signed differences line up in a column.
//
// Reading: skips "\t :;./" before each of two integers m and s. With s read and
// s <= 59 the value is m*60 + s (so "-1:30" is -30). Otherwise m alone is read
// as minutes and seconds packed into one number: 130 and 90 both mean 90
// seconds, and "1:75" means 1 second. No integer at all fails with
// "Failed to parse valid mm:ss duration from string". Text after the integers
// is ignored. Values typed are signed 32-bit integers; values printed may be
// any 64-bit integer (totals and differences of 32-bit times); no typing aid.

#include "platform/KLFormatter.h"

#include <cstdint>
#include <optional>

class KLDurationFormatter : public KLFormatter {
 public:
  bool alwaysShowSign() const noexcept { return alwaysShowSign_; }
  void setAlwaysShowSign(bool show) noexcept { alwaysShowSign_ = show; }

  QString stringForSeconds(std::int64_t seconds) const;
  // The seconds read from the text, or nothing when it holds no duration.
  static std::optional<std::int32_t> secondsFromString(QStringView text) noexcept;

  std::optional<QString> stringForObjectValue(const QVariant& value) const override;
  KLFormatterParse getObjectValue(const QString& text) const override;

 private:
  bool alwaysShowSign_ = false;
};
