/*
 * Maps movie frame numbers to timecodes and back by counting from one start timecode. The
 * constructor settles that start and whether the frame rates match; the conversions then count
 * from the start, and the warning uses the same match result.
 */
#include "KLMovieClock.h"

#include <QRegularExpression>

KLMovieClock::KLMovieClock(const KLMovieInfo& movie, const KLTimecode& programStart,
                           const std::optional<KLTimecode>& chosenStart)
    : movie_(movie), start_(programStart) {
  const KLTimecodeFormat native = programStart.format();
  const std::optional<KLTimecodeFormat> own = movie.timecodeFormat();
  // Drop-frame counting is left out of the test. A movie without a timecode format counts as not
  // matching.
  framesMatch_ = own && own->rate == native.rate && own->ntsc == native.ntsc;
  if (chosenStart) {
    // Carries over the chosen start's frame count, not its digits, into the program's format.
    start_ = programStart.withFramesSinceZero(chosenStart->framesSinceZero());
    return;
  }
  // Without a start timecode, or with one that cannot be parsed, the program start set above
  // stays.
  if (movie.startTimecode.isEmpty()) return;
  if (framesMatch_) {
    if (const auto tagged = KLTimecode::timecodeWithString(movie.startTimecode, *own))
      start_ = programStart.withFramesSinceZero(tagged->framesSinceZero());
  } else if (const auto digits = KLTimecode::timecodeWithString(movie.startTimecode, native)) {
    start_ = *digits;
  }
}

QString KLMovieClock::rateWarning() const {
  const auto number = [](double value) {
    // Three decimals are always printed, so only zeros after the point are cut: 25.000 becomes 25,
    // 29.970 becomes 29.97 and 120.000 keeps its 120.
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
  };
  QStringList warnings;
  if (movie_.variableFrameRate) {
    warnings << QStringLiteral("The movie's frames do not come at one rate (a variable frame rate): its frames are "
                               "counted at their average rate of %1 a second, and a note shows the frame on display at "
                               "its time.")
                    .arg(number(movie_.framesPerSecond()));
  }
  if (!framesMatch_) {
    const KLTimecodeFormat native = start_.format();
    // An NTSC rate of 30 gives 29.97003, shown as 29.97.
    const double nativeRate = native.ntsc ? native.rate * 1000.0 / 1001.0 : double(native.rate);
    warnings << QStringLiteral("The movie plays %1 frames a second and the notes count %2 (%3): a note's timecode will "
                               "not name the frame the movie shows.")
                    .arg(number(movie_.framesPerSecond()), number(nativeRate), QString::fromStdString(native.name()));
  }
  return warnings.join(QLatin1Char(' '));
}

KLTimecode KLMovieClock::timecodeOfFrame(std::int64_t frame) const {
  // The frame number must fit in 32 bits, as the cast narrows it.
  return start_.timecodeByAddingFrames(static_cast<std::int32_t>(frame));
}

std::int64_t KLMovieClock::frameOfTimecode(const KLTimecode& tc) const { return tc.framesSinceTimecode(start_); }
