/*
 * Converts between a frame count and its hour, minute, second and frame labels, in both
 * directions, and prints and reads timecodes and format names. Text is scanned into four fields,
 * timecodeWithHour turns them into a count, and componentsFor picks the arithmetic that turns a
 * count back into labels for writeString. For drop-frame, one direction subtracts the skipped
 * labels and the other adds them, so both must use the same number per minute. The supported
 * formats sit in one function-local table, from which the name lookup and the KLTimecodeFormat
 * list are derived.
 */
#include "KLTimecode.h"

#include "KLIntegerScanner.h"
#include "platform/KLLog.h"

#include <cmath>
#include <cstdio>

namespace {

// The constants of drop-frame labelling at one rate. Every product is rounded
// to single precision, step by step: the rounding decides the wrap period and
// the day length that brings negative counts into range.
struct DropFrameConstants {
  float perDay = 0;         // 24 hours of real frames, unrounded
  std::int32_t period = 1;  // perDay rounded: the wrap period
  std::int32_t block = 1;   // frames of a ten-minute block
  std::int32_t drop = 0;    // frame numbers skipped at the start of a minute
};

// Rounds half away from zero. Adding 0.5 in double precision is exact for any
// float of this range, so this agrees with lround at run time and is usable
// at compile time.
constexpr std::int64_t roundHalfAway(float value) noexcept {
  const double v = value;
  return v >= 0 ? static_cast<std::int64_t>(v + 0.5) : -static_cast<std::int64_t>(-v + 0.5);
}

// At rate 30 the day comes to 2589410.5 frames, exactly a half, so rounding away from zero gives
// the period 2589411; regrouping these products could change the last bit and with it the period.
constexpr DropFrameConstants dropFrameConstants(int rate) noexcept {
  const float realRate = static_cast<float>(static_cast<double>(rate) / 1.001);
  const float perMinute = realRate * 60.0f;
  const float perHour = 60.0f * perMinute;
  DropFrameConstants k;
  k.perDay = 24.0f * perHour;
  k.period = static_cast<std::int32_t>(roundHalfAway(k.perDay));
  k.block = static_cast<std::int32_t>(roundHalfAway(perMinute * 10.0f));
  k.drop = rate / 15;
  return k;
}

template <int Rate>
inline constexpr DropFrameConstants kDropFrame = dropFrameConstants(Rate);

// These pin the compile-time constants: a change in the order or precision of the products stops
// the build instead of shifting printed labels.
static_assert(kDropFrame<30>.period == 2589411 && kDropFrame<30>.block == 17982 && kDropFrame<30>.perDay == 2589410.5f);
static_assert(kDropFrame<60>.period == 5178821 && kDropFrame<60>.block == 35964 && kDropFrame<60>.perDay == 5178821.0f);

using Components = KLTimecode::Components;

// Frame count to components. `Rate` is either a compile-time constant
// (std::integral_constant), so that the divisions become multiplications, or
// a plain int for the unusual rates.
template <class Rate>
inline Components components(std::int32_t frames, Rate rateValue, const DropFrameConstants& k, bool dropFrame) noexcept {
  const int rate = rateValue;
  std::int32_t n = frames;
  if (dropFrame) {
    // Turn the frame count into a count of frame labels: the count that the
    // same components would have without dropping.
    std::int64_t wide = frames;
    while (wide < 0) wide = static_cast<std::int64_t>(std::trunc(static_cast<float>(wide) + k.perDay));
    // After the loop the count is not negative, so the remainder lies in 0 to period - 1. At 29.97
    // DF, -1 becomes 2589409.5, truncated to 2589409.
    n = static_cast<std::int32_t>(wide % k.period);
    const std::int32_t q = n / k.block;
    const std::int32_t r = n % k.block;
    // Nine of a block's ten minutes skip labels, so at rate 30 each whole block adds 18: 17982
    // frames become 18000 labels.
    n += 9 * k.drop * q;
    // The first minute of a block keeps all its labels and the later ones are shorter by drop;
    // subtracting drop first lines up the minute boundaries. At rate 30, r = 1799 gives 1797 /
    // 1798 = 0 and stays 00:00:59;29, while r = 1800 gives 1 and n = 1802, which is 00:01:00;02.
    if (r - k.drop > 0) n += k.drop * ((r - k.drop) / (rate * 60 - k.drop));
  }
  const std::int32_t t = n / rate;
  // The hour is not reduced by a remainder, so it can wrap in eight bits; the frame can do so only
  // at rates above 128.
  return {static_cast<std::int8_t>(t / 3600), static_cast<std::int8_t>((t / 60) % 60),
          static_cast<std::int8_t>(t % 60), static_cast<std::int8_t>(n % rate)};
}

template <int Rate>
inline Components componentsAt(std::int32_t frames, bool dropFrame) noexcept {
  return components(frames, std::integral_constant<int, Rate>{}, kDropFrame<Rate>, dropFrame);
}

Components componentsFor(std::int32_t frames, int rate, bool dropFrame) noexcept {
  switch (rate) {
    case 24: return componentsAt<24>(frames, dropFrame);
    case 25: return componentsAt<25>(frames, dropFrame);
    case 30: return componentsAt<30>(frames, dropFrame);
    case 50: return componentsAt<50>(frames, dropFrame);
    case 60: return componentsAt<60>(frames, dropFrame);
    default:
      return components(frames, rate, dropFrame ? dropFrameConstants(rate) : DropFrameConstants{}, dropFrame);
  }
}

// Frame numbers skipped at the start of a drop-frame minute.
constexpr std::int64_t dropCount(std::int64_t rate) noexcept { return rate / 15; }

// Appends one component without a terminator and returns the new end. The sign takes the place of
// the padding zero, so -5 gives "-5" and 5 gives "05"; at most four characters are written, for
// -128.
char* writeComponent(char* out, int value) noexcept {
  if (value < 0) {
    *out++ = '-';
    value = -value;
  } else if (value < 10) {
    *out++ = '0';
  }
  if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *out++ = static_cast<char>('0' + (value / 10) % 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

template <class View>
std::optional<KLTimecode> readTimecode(View text, std::uint8_t rate, bool ntsc, bool dropFrame) noexcept {
  const auto fields = KLText::scanTimecodeFields(text);
  if (!fields) return std::nullopt;
  // Narrowing happens before any arithmetic: an hour of 300 enters as 44.
  return KLTimecode::timecodeWithHour(static_cast<std::int8_t>(fields->hour), static_cast<std::int8_t>(fields->minute),
                                      static_cast<std::int8_t>(fields->second),
                                      static_cast<std::int8_t>(fields->frame), rate, ntsc, dropFrame);
}

}  // namespace

KLTimecode KLTimecode::timecodeWithHour(std::int8_t hour, std::int8_t minute, std::int8_t second, std::int8_t frame,
                                        std::uint8_t rate, bool ntsc, bool dropFrame) noexcept {
  std::int64_t n = (std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second) * rate + frame;
  if (dropFrame) {
    const std::int64_t totalMinutes = std::int64_t{hour} * 60 + minute;
    // One skip per minute except every tenth: 01:00:00;00 at rate 30 is 108000 - 2 * (60 - 6) =
    // 107892 frames.
    n -= dropCount(rate) * (totalMinutes - totalMinutes / 10);
  }
  // Eight-bit inputs keep the sum under 120 million in magnitude, so this cast loses nothing.
  return timecodeWithFramesSinceZero(static_cast<std::int32_t>(n), rate, ntsc, dropFrame);
}

std::optional<KLTimecode> KLTimecode::timecodeWithString(std::string_view text, std::uint8_t rate, bool ntsc,
                                                         bool dropFrame) noexcept {
  return readTimecode(text, rate, ntsc, dropFrame);
}

std::optional<KLTimecode> KLTimecode::timecodeWithString(QStringView text, std::uint8_t rate, bool ntsc,
                                                         bool dropFrame) noexcept {
  return readTimecode(text, rate, ntsc, dropFrame);
}

const std::array<KLTimecode, 10>& KLTimecode::allValidFormatsArray() noexcept {
  static const std::array<KLTimecode, 10> formats = {
      timecodeWithFramesSinceZero(0, 24, true, false),  timecodeWithFramesSinceZero(0, 24, false, false),
      timecodeWithFramesSinceZero(0, 25, false, false), timecodeWithFramesSinceZero(0, 30, true, false),
      timecodeWithFramesSinceZero(0, 30, true, true),   timecodeWithFramesSinceZero(0, 30, false, false),
      timecodeWithFramesSinceZero(0, 50, false, false), timecodeWithFramesSinceZero(0, 60, true, false),
      timecodeWithFramesSinceZero(0, 60, true, true),   timecodeWithFramesSinceZero(0, 60, false, false),
  };
  return formats;
}

std::optional<KLTimecode> KLTimecode::formatNamed(std::string_view name) noexcept {
  for (const KLTimecode& format : allValidFormatsArray()) {
    char buffer[32];
    // The returned view points into buffer, so it is compared while the buffer is still in scope.
    // The match is exact: "29.97" without its suffix finds nothing.
    if (format.writeFormatName(buffer, sizeof buffer) == name) return format;
  }
  return std::nullopt;
}

std::string_view KLTimecode::writeFormatName(char* out, std::size_t capacity) const noexcept {
  const double real = ntsc_ ? rate_ / 1.001 : rate_ / 1.0;
  const char* suffix = ntsc_ ? (dropFrame_ ? " DF" : " NDF") : "";
  const int length = std::snprintf(out, capacity, "%02.02f%s", real, suffix);
  if (length <= 0) return {};
  // snprintf reports the length the full text would need, so it is cut to what fits before the
  // terminator.
  return std::string_view(out, std::min(static_cast<std::size_t>(length), capacity - 1));
}

float KLTimecode::framesPerSecond() const noexcept {
  return static_cast<float>(ntsc_ ? rate_ / 1.001 : rate_ / 1.0);
}

void KLTimecode::warnZeroRate() noexcept {
  KLLog(QStringLiteral("KLTimecode: warning; tried to init with a zero rate!"));
}

KLTimecode::Components KLTimecode::components() const noexcept { return componentsFor(frames_, rate_, dropFrame_); }

std::size_t KLTimecode::writeString(char* out) const noexcept {
  const Components c = components();
  char* p = writeComponent(out, c.hour);
  *p++ = ':';
  p = writeComponent(p, c.minute);
  *p++ = ':';
  p = writeComponent(p, c.second);
  *p++ = dropFrame_ ? ';' : ':';
  p = writeComponent(p, c.frame);
  return static_cast<std::size_t>(p - out);
}

std::string KLTimecode::stringValue() const {
  char buffer[kMaxStringLength];
  return std::string(buffer, writeString(buffer));
}

std::string KLTimecode::formatName() const {
  char buffer[32];
  return std::string(writeFormatName(buffer, sizeof buffer));
}

std::string KLTimecode::description() const { return stringValue() + " (" + formatName() + ")"; }

KLTimecode KLTimecode::withDigitsInFormat(const KLTimecodeFormat& format) const noexcept {
  const Components c = components();
  // Rate 0 counts as 24 here because construction makes the same replacement.
  const int lastFrame = std::max(0, int(format.rate == 0 ? 24 : format.rate) - 1);
  // Only the frame is limited, and only from above. The digits may still name a skipped label:
  // 00:01:00:00 taken to 29.97 DF is 1798 frames and prints 00:00:59;28.
  return timecodeWithHour(c.hour, c.minute, c.second, static_cast<std::int8_t>(std::min<int>(c.frame, lastFrame)),
                          format);
}

// Formats

std::string KLTimecodeFormat::name() const { return sampleTimecode().formatName(); }

KLTimecode KLTimecodeFormat::sampleTimecode() const noexcept { return KLTimecode::timecodeWithFramesSinceZero(0, *this); }

const std::array<KLTimecodeFormat, 10>& KLTimecodeFormat::allValid() noexcept {
  static const std::array<KLTimecodeFormat, 10> formats = [] {
    std::array<KLTimecodeFormat, 10> list;
    // Index i names the same format in both tables, since this one is copied from the other.
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = KLTimecode::allValidFormatsArray()[i].format();
    return list;
  }();
  return formats;
}

std::optional<KLTimecodeFormat> KLTimecodeFormat::named(std::string_view name) noexcept {
  const std::optional<KLTimecode> sample = KLTimecode::formatNamed(name);
  if (!sample) return std::nullopt;
  return sample->format();
}
