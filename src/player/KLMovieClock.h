#pragma once

// KLMovieClock: a review movie's frames as program timecodes of a notes
// document, in its native format.
//
// - The movie's first frame is startTC(): the start the user chose when
//   there is one, else the movie's own start timecode, else the program
//   start. When the movie runs at the native rate its timecode names a
//   frame, which keeps its place whatever the labels: 00:59:59;00 in a
//   29.97 DF movie is 00:59:55:12 in a 29.97 NDF document (the same frame
//   count from zero). At another rate its digits are read in the native
//   format.
// - timecodeOfFrame(n) is n frames after the start; frameOfTimecode(tc) the
//   frame of the movie a timecode falls on (before the first frame or past
//   the last when the note is outside the movie).
// - rateWarning() is empty when the movie's frames are the native format's
//   frames (29.97 for both 29.97 NDF and DF: the labels differ, the frames
//   do not), else a message that names both rates: a note's timecode then
//   does not name the frame shown. A movie of variable frame rate is
//   warned of too: its frames are counted at their average rate.

#include "KLMovieInfo.h"
#include "timecode/KLTimecode.h"

#include <QString>

#include <cstdint>
#include <optional>

class KLMovieClock {
 public:
  KLMovieClock(const KLMovieInfo& movie, const KLTimecode& programStart,
               const std::optional<KLTimecode>& chosenStart = std::nullopt);

  const KLTimecode& startTC() const { return start_; }
  bool framesMatch() const { return framesMatch_; }
  QString rateWarning() const;

  KLTimecode timecodeOfFrame(std::int64_t frame) const;
  std::int64_t frameOfTimecode(const KLTimecode& tc) const;

 private:
  KLMovieInfo movie_;
  KLTimecode start_;
  bool framesMatch_ = false;
};
