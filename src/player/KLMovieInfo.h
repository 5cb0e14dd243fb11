#pragma once

// KLMovieInfo: what a review movie says about itself, read from its
// container without decoding a frame.
//
// - read(path) opens the file with libavformat and looks at its first video
//   stream. A file that is missing, unreadable or without video gives
//   nullopt and a message that names the file and the reason. Only a
//   regular file is opened (a FIFO or a device could hold the open
//   forever); the look is bounded: it gives up after `deadline`, or as soon
//   as `cancel` is set, on at most kMaxStreams streams, and decodes no
//   picture larger than kMaxPixels (a larger one is refused). It may take seconds on a slow disk:
//   windows read movies through KLMovieProbe, on a thread of its own.
// - frameRate is the stream's own rate as a fraction (24000/1001 for
//   23.98); frameCount its frames, from the stream's count or else from
//   its duration.
// - readableFrameCount is how many of those frames the file holds: fewer
//   than frameCount when the file ends early (a copy or a render cut
//   short) and its index names frames whose data is not there; -1 when
//   the whole movie is there or the file says too little to tell.
//   readableFrames() is the count either way.
// - variableFrameRate: the frames do not come at one rate (a phone's or a
//   screen recording's), told from the file's index or, without one, from
//   the first frames' times. frameRate is then their average, and frame n
//   is the frame on display at n frames of that rate.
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
// - Messages name the file and say what is wrong in the user's words ("the
//   movie is damaged or incomplete"), not the decoding library's.

#include "timecode/KLTimecodeFormat.h"

#include <QString>

#include <atomic>
#include <chrono>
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
  std::int64_t readableFrameCount = -1;
  bool variableFrameRate = false;

  static constexpr unsigned kMaxStreams = 64;
  static constexpr int kMaxSide = 8192;
  static constexpr std::int64_t kMaxPixels = std::int64_t{kMaxSide} * kMaxSide;
  static constexpr std::chrono::milliseconds kDeadline{10000};

  static std::optional<KLMovieInfo> read(const QString& path, QString* error,
                                         const std::atomic<bool>* cancel = nullptr,
                                         std::chrono::milliseconds deadline = kDeadline);

  double framesPerSecond() const {
    return frameRateDenominator > 0 ? double(frameRateNumerator) / double(frameRateDenominator) : 0.0;
  }
  std::int64_t readableFrames() const { return readableFrameCount >= 0 ? readableFrameCount : frameCount; }
  std::optional<KLTimecodeFormat> timecodeFormat() const;
  // What a libavformat or playback error code means, in the user's words.
  static QString reasonForError(int code);
};
