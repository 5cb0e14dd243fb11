#pragma once

// Reads signed decimal integers out of typed text, one after the other.
//
// Before each integer the scanner skips any run of characters that its skip
// set names; an integer is then an optional "+" or "-" followed by decimal
// digits. A value beyond the signed 32-bit range saturates to INT32_MAX or
// INT32_MIN (all its digits are still consumed). A failed attempt reads
// nothing: the position stays where it was before the skip.
//
// The scanner works on std::string_view (ASCII digits) and on QStringView
// (any Unicode decimal digit, so that digits typed on another keyboard layout
// read as their values). It holds a view: the text must outlive it.

#include <QChar>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string_view>

namespace KLText {

// Skip sets used by the readers of the system.
struct SkipTimecodeSeparators {  // "\t :;."
  constexpr bool operator()(char32_t c) const noexcept {
    return c == U'\t' || c == U' ' || c == U':' || c == U';' || c == U'.';
  }
};
struct SkipDurationSeparators {  // "\t :;./"
  constexpr bool operator()(char32_t c) const noexcept {
    return c == U'\t' || c == U' ' || c == U':' || c == U';' || c == U'.' || c == U'/';
  }
};
struct SkipWhitespace {  // white space and line breaks
  bool operator()(char32_t c) const noexcept {
    return c <= 0xFFFF ? QChar(static_cast<char16_t>(c)).isSpace() : false;
  }
};

inline char32_t codeUnit(char c) noexcept { return static_cast<unsigned char>(c); }
inline char32_t codeUnit(QChar c) noexcept { return c.unicode(); }
inline int digitValue(char c) noexcept { return (c >= '0' && c <= '9') ? c - '0' : -1; }
inline int digitValue(QChar c) noexcept {
  const char16_t u = c.unicode();
  if (u < 0x80) return (u >= u'0' && u <= u'9') ? u - u'0' : -1;
  return c.isDigit() ? c.digitValue() : -1;
}

template <class View, class Skip>
class IntegerScanner {
 public:
  constexpr explicit IntegerScanner(View text, Skip skip = Skip()) noexcept : text_(text), skip_(skip) {}

  std::optional<std::int32_t> scanInt() noexcept {
    const auto size = static_cast<std::size_t>(text_.size());
    std::size_t i = position_;
    while (i < size && skip_(codeUnit(text_[i]))) ++i;
    bool negative = false;
    if (i < size) {
      const char32_t c = codeUnit(text_[i]);
      if (c == U'+' || c == U'-') {
        negative = c == U'-';
        ++i;
      }
    }
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    constexpr std::int64_t cap = std::int64_t{INT32_MAX} + 1;
    while (i < size) {
      const int d = digitValue(text_[i]);
      if (d < 0) break;
      if (magnitude < cap) magnitude = magnitude * 10 + d;
      ++digits;
      ++i;
    }
    if (digits == 0) return std::nullopt;
    position_ = i;
    if (magnitude > cap) magnitude = cap;
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<std::int32_t>(value);
  }

  std::size_t position() const noexcept { return position_; }

 private:
  View text_;
  Skip skip_;
  std::size_t position_ = 0;
};

// Reads hours, minutes, seconds and frames the way timecode text is read:
// skipping "\t :;." before each. Gives nothing unless all four are there;
// text after the fourth is ignored.
struct TimecodeFields {
  std::int32_t hour, minute, second, frame;
};

template <class View>
std::optional<TimecodeFields> scanTimecodeFields(View text) noexcept {
  IntegerScanner<View, SkipTimecodeSeparators> scanner(text);
  const auto h = scanner.scanInt();
  if (!h) return std::nullopt;
  const auto m = scanner.scanInt();
  if (!m) return std::nullopt;
  const auto s = scanner.scanInt();
  if (!s) return std::nullopt;
  const auto f = scanner.scanInt();
  if (!f) return std::nullopt;
  return TimecodeFields{*h, *m, *s, *f};
}

}  // namespace KLText
