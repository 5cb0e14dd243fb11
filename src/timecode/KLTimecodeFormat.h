#pragma once

// KLTimecodeFormat: how timecodes count and label frames: the nominal rate
// (frames per labelled second: 24, 25, 30, 50, 60), whether the real rate is
// the NTSC one (the nominal rate / 1.001) and whether labels drop frames.
//
// - A small value: 3 bytes, copied freely, no heap.
// - Equality and ordering agree: formats are ordered by rate, then NTSC (off
//   before on), then drop-frame (off before on), and are equal exactly when
//   all three are.
// - name(): "23.98 NDF", "25.00", "29.97 DF", ... (the real rate with two
//   decimals, " DF" or " NDF" for NTSC formats; a non-NTSC format has no
//   suffix whatever its drop-frame flag).
// - sampleTimecode(): frame 0 in this format, for the places that take a
//   timecode as the example of a format.
// - framesPerDay(): how many frames 24 hours of labels name, 00:00:00:00 to
//   the last frame of 23:59:59: rate x 86400, less the labels drop-frame
//   skips (2589408 at 29.97 DF). Counts from 0 to one less print as labels
//   of one day; editing systems wrap to 00:00:00:00 after them.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class KLTimecode;

struct KLTimecodeFormat {
  std::uint8_t rate = 24;
  bool ntsc = true;
  bool dropFrame = false;

  friend constexpr auto operator<=>(const KLTimecodeFormat&, const KLTimecodeFormat&) noexcept = default;

  std::string name() const;
  KLTimecode sampleTimecode() const noexcept;
  constexpr std::int32_t framesPerDay() const noexcept {
    const std::int32_t nominal = rate == 0 ? 24 : rate;
    // Drop-frame skips rate/15 labels in nine of every ten minutes.
    const std::int32_t tenMinutes = nominal * 600 - (dropFrame ? 9 * (nominal / 15) : 0);
    return tenMinutes * 144;
  }

  // The ten supported formats in menu order: 23.98 NDF, 24.00, 25.00,
  // 29.97 NDF, 29.97 DF, 30.00, 50.00, 59.94 NDF, 59.94 DF, 60.00.
  static const std::array<KLTimecodeFormat, 10>& allValid() noexcept;
  // The supported format with this name; nothing for any other name.
  static std::optional<KLTimecodeFormat> named(std::string_view name) noexcept;
};
