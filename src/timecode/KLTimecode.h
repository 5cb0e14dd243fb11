#pragma once

// KLTimecode: one frame of a program, as a count of frames since 00:00:00:00
// in one timecode format.
//
// A timecode format is the triple (nominal rate, NTSC flag, drop-frame flag).
// The NTSC flag means the real rate is the nominal rate / 1.001; drop-frame
// labelling skips rate/15 frame numbers at the start of every minute that is
// not a multiple of ten. Two timecodes of different formats are different
// values even when their frame counts agree.
//
// Rules of the value:
// - Immutable, trivially copyable, 8 bytes, no heap allocation. Every
//   operation that derives a timecode returns a new one. Absent timecodes are
//   std::optional<KLTimecode>.
// - The frame count is the identity. It is kept exactly as given, also when
//   negative or beyond 24 hours; the hour/minute/second/frame components are
//   derived from it (when asked for) and used only for printing.
// - Components are signed 8-bit: out-of-range values wrap to their low 8 bits
//   (a non-drop-frame count of 200 hours prints its hour as -56); negative
//   non-drop-frame counts give negative components (-1 at 24 fps prints
//   00:00:00:-1).
// - Drop-frame counts wrap around a day. The wrap period P is 2589411 frames at
//   29.97 DF and 5178821 at 59.94 DF: three (five) frames longer than 24 hours
//   of labels, so the counts in between print 24:00:00;0x. A negative count is
//   brought into range by adding the unrounded day length (2589410.5 at 29.97
//   DF), so -1 prints 24:00:00;01. The arithmetic is carried out in single
//   precision, so that labels and counts match those in files written by
//   earlier versions to the frame.
// - A rate of 0 is replaced by 24 at construction (a warning is logged);
//   nothing else fails: any component or frame count is accepted.
// - Text form: "HH:MM:SS:FF", ";" before the frames when drop-frame. Reading
//   text skips "\t :;." before each of four signed integers and ignores what
//   follows the fourth; reading the printed text of a value gives it back.

#include "KLTimecodeFormat.h"

#include <QMetaType>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class KLTimecode {
 public:
  // Frame 0 at 23.98 NDF.
  constexpr KLTimecode() noexcept = default;

  // The timecode of these components; no range test (out-of-range and negative
  // components enter the sums; a skipped drop-frame label such as 00:01:00;00
  // at 29.97 DF lands two frames earlier).
  static KLTimecode timecodeWithHour(std::int8_t hour, std::int8_t minute, std::int8_t second,
                                     std::int8_t frame, std::uint8_t rate, bool ntsc,
                                     bool dropFrame) noexcept;

  // The same, in a format.
  static KLTimecode timecodeWithHour(std::int8_t hour, std::int8_t minute, std::int8_t second, std::int8_t frame,
                                     const KLTimecodeFormat& format) noexcept {
    return timecodeWithHour(hour, minute, second, frame, format.rate, format.ntsc, format.dropFrame);
  }

  // The timecode of this frame count.
  static KLTimecode timecodeWithFramesSinceZero(std::int32_t frames, const KLTimecodeFormat& format) noexcept {
    return timecodeWithFramesSinceZero(frames, format.rate, format.ntsc, format.dropFrame);
  }
  static KLTimecode timecodeWithFramesSinceZero(std::int32_t frames, std::uint8_t rate, bool ntsc,
                                                bool dropFrame) noexcept {
    KLTimecode tc;
    tc.frames_ = frames;
    tc.ntsc_ = ntsc;
    tc.dropFrame_ = dropFrame;
    if (rate == 0) {
      warnZeroRate();
      rate = 24;
    }
    tc.rate_ = rate;
    return tc;
  }

  // Reads four integers (hours, minutes, seconds, frames), each narrowed to
  // 8 bits, and builds the timecode from them. Nothing when the text does not
  // hold four integers. The frame separator is not compared with the format.
  static std::optional<KLTimecode> timecodeWithString(std::string_view text, std::uint8_t rate,
                                                      bool ntsc, bool dropFrame) noexcept;
  static std::optional<KLTimecode> timecodeWithString(QStringView text, std::uint8_t rate, bool ntsc,
                                                      bool dropFrame) noexcept;
  static std::optional<KLTimecode> timecodeWithString(QStringView text, const KLTimecodeFormat& format) noexcept {
    return timecodeWithString(text, format.rate, format.ntsc, format.dropFrame);
  }

  // The ten supported formats, each as a timecode at frame 0, in menu order:
  // 23.98 NDF, 24.00, 25.00, 29.97 NDF, 29.97 DF, 30.00, 50.00, 59.94 NDF,
  // 59.94 DF, 60.00.
  static const std::array<KLTimecode, 10>& allValidFormatsArray() noexcept;

  // The supported format whose formatName() is `name`, at frame 0; nothing for
  // any other name.
  static std::optional<KLTimecode> formatNamed(std::string_view name) noexcept;

  // The same hour, minute, second and frame digits read in another format
  // (what a file's digits mean once its format changes). A frame that does
  // not exist there (frame 29 at 25 fps) becomes the last frame of that
  // second.
  KLTimecode withDigitsInFormat(const KLTimecodeFormat& format) const noexcept;

  // This value's format at another frame count.
  KLTimecode withFramesSinceZero(std::int32_t frames) const noexcept {
    return timecodeWithFramesSinceZero(frames, rate_, ntsc_, dropFrame_);
  }

  KLTimecodeFormat format() const noexcept { return {rate_, ntsc_, dropFrame_}; }
  std::uint8_t tcRate() const noexcept { return rate_; }
  bool ntsc() const noexcept { return ntsc_; }
  bool dropFrame() const noexcept { return dropFrame_; }
  std::int32_t framesSinceZero() const noexcept { return frames_; }

  // The hours, minutes, seconds and frames that name this frame count.
  struct Components {
    std::int8_t hour, minute, second, frame;
  };
  Components components() const noexcept;
  std::int8_t tcHour() const noexcept { return components().hour; }
  std::int8_t tcMinute() const noexcept { return components().minute; }
  std::int8_t tcSecond() const noexcept { return components().second; }
  std::int8_t tcFrame() const noexcept { return components().frame; }

  // The real rate in single precision (23.976024 for 24 NTSC).
  float framesPerSecond() const noexcept;

  // "HH:MM:SS:FF" (";" before the frames when drop-frame). Each component is
  // printed like "%02d": a negative one with its sign, 100 or more in full.
  std::string stringValue() const;

  // Writes the text of stringValue() to `out` without allocating and returns
  // its length. The buffer must hold kMaxStringLength characters.
  static constexpr std::size_t kMaxStringLength = 19;  // "-128:-128:-128;-128"
  std::size_t writeString(char* out) const noexcept;

  // "23.98 NDF", "24.00", "29.97 DF", ...: the real rate with two decimals and
  // " DF"/" NDF" for NTSC formats (nothing for non-NTSC, whatever the drop-frame
  // flag says).
  std::string formatName() const;

  // "01:00:00;00 (29.97 DF)": for diagnostics.
  std::string description() const;

  // Order by frame count alone: -1, 0 or +1.
  int compare(const KLTimecode& other) const noexcept {
    return frames_ < other.frames_ ? -1 : (frames_ > other.frames_ ? 1 : 0);
  }

  // Order by format alone: rate, then NTSC, then drop-frame (off before on).
  int compareTimecodeFormat(const KLTimecode& other) const noexcept {
    const auto order = format() <=> other.format();
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }

  bool hasSameFormat(const KLTimecode& other) const noexcept { return compareTimecodeFormat(other) == 0; }

  // Same frame count and same format.
  friend bool operator==(const KLTimecode& a, const KLTimecode& b) noexcept {
    return a.frames_ == b.frames_ && a.rate_ == b.rate_ && a.ntsc_ == b.ntsc_ && a.dropFrame_ == b.dropFrame_;
  }

  // From the frame count alone: the count with bit 31 forced on, sign-extended
  // to the machine word. Equal values have equal hashes.
  std::size_t hash() const noexcept {
    const auto marked = static_cast<std::int32_t>(static_cast<std::uint32_t>(frames_) | 0x80000000u);
    return static_cast<std::size_t>(static_cast<std::intptr_t>(marked));
  }

  // This frame count minus the other's, wrapping on overflow; formats are not
  // compared; an absent other counts as frame 0.
  std::int32_t framesSinceTimecode(const std::optional<KLTimecode>& other) const noexcept {
    const std::uint32_t theirs = other ? static_cast<std::uint32_t>(other->frames_) : 0u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(frames_) - theirs);
  }

  // A new timecode n frames later (earlier for negative n) in this format;
  // the frame count wraps on 32-bit overflow.
  KLTimecode timecodeByAddingFrames(std::int32_t n) const noexcept {
    return withFramesSinceZero(static_cast<std::int32_t>(static_cast<std::uint32_t>(frames_) +
                                                         static_cast<std::uint32_t>(n)));
  }

 private:
  static void warnZeroRate() noexcept;
  std::string_view writeFormatName(char* out, std::size_t capacity) const noexcept;

  std::int32_t frames_ = 0;
  std::uint8_t rate_ = 24;
  bool ntsc_ = true;
  bool dropFrame_ = false;
};

template <>
struct std::hash<KLTimecode> {
  std::size_t operator()(const KLTimecode& tc) const noexcept { return tc.hash(); }
};

Q_DECLARE_METATYPE(KLTimecode)
