#pragma once

// KLMovieInfo: what a review movie says about itself, read from its
// container without decoding a frame.
//
// - read(path) opens the file with libavformat and looks at its first video
//   stream. A file that is missing, unreadable or without video gives
//   nullopt and a message that names the file and the reason.
// - frameRate is the stream's own rate as a fraction (24000/1001 for
//   23.98); frameCount its frames, from the stream's count or else from
//   its duration.
// - startTimecode is the timecode the movie's first frame carries: the
//   "timecode" tag of the video stream, of a timecode (tmcd) stream, or of
//   the file, in that order, as the tag spells it ("01:00:00;00" for drop
//   frame). Empty when the movie has none.
// - timecodeFormat() is the timecode format whose frames are the movie's
//   frames: 23.98 for 24000/1001, 29.97 (drop frame when the start
//   timecode is written with ";") for 30000/1001, and the whole rates as
//   they are. nullopt for a rate no timecode format counts (12.5, 15...).
// - firstTimecode(fallback) is the start timecode read in that format, or
//   `fallback` when there is none or it does not read.

#include "timecode/KLTimecodeFormat.h"

#include <QString>

#include <cstdint>
#include <optional>

struct KLMovieInfo {
  QString path;
  int width = 0;
  int height = 0;
  std::int64_t frameRateNumerator = 0;
  std::int64_t frameRateDenominator = 1;
  std::int64_t frameCount = 0;
  QString startTimecode;

  static std::optional<KLMovieInfo> read(const QString& path, QString* error);

  double framesPerSecond() const {
    return frameRateDenominator > 0 ? double(frameRateNumerator) / double(frameRateDenominator) : 0.0;
  }
  std::optional<KLTimecodeFormat> timecodeFormat() const;
};
