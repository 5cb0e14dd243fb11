#include "KLMovieClock.h"

#include <QRegularExpression>

KLMovieClock::KLMovieClock(const KLMovieInfo& movie, const KLTimecode& programStart,
                           const std::optional<KLTimecode>& chosenStart)
    : movie_(movie), start_(programStart) {
  const KLTimecodeFormat native = programStart.format();
  const std::optional<KLTimecodeFormat> own = movie.timecodeFormat();
  framesMatch_ = own && own->rate == native.rate && own->ntsc == native.ntsc;
  if (chosenStart) {
    start_ = programStart.withFramesSinceZero(chosenStart->framesSinceZero());
    return;
  }
  if (movie.startTimecode.isEmpty()) return;
  if (framesMatch_) {
    if (const auto tagged = KLTimecode::timecodeWithString(movie.startTimecode, *own))
      start_ = programStart.withFramesSinceZero(tagged->framesSinceZero());
  } else if (const auto digits = KLTimecode::timecodeWithString(movie.startTimecode, native)) {
    start_ = *digits;
  }
}

QString KLMovieClock::rateWarning() const {
  if (framesMatch_) return {};
  const KLTimecodeFormat native = start_.format();
  const double nativeRate = native.ntsc ? native.rate * 1000.0 / 1001.0 : double(native.rate);
  return QStringLiteral("The movie plays %1 frames a second and the notes count %2 (%3): a note's timecode will not "
                        "name the frame the movie shows.")
      .arg(QString::number(movie_.framesPerSecond(), 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))),
           QString::number(nativeRate, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))),
           QString::fromStdString(native.name()));
}

KLTimecode KLMovieClock::timecodeOfFrame(std::int64_t frame) const {
  return start_.timecodeByAddingFrames(static_cast<std::int32_t>(frame));
}

std::int64_t KLMovieClock::frameOfTimecode(const KLTimecode& tc) const { return tc.framesSinceTimecode(start_); }
