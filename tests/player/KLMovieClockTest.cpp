/*
 * Checks how a movie's frame numbers and the notes' timecodes map onto each other. A clock is made
 * from the movie's details, the program start and, optionally, a start chosen by the user; the
 * choice wins, then the movie's own timecode, then the program start. The movies here are plain
 * structs, so no video file has to be made. The second test covers rates that differ from the
 * notes' or vary, where the clock still works but gives a warning.
 */
#include "player/KLMovieClock.h"

#include <gtest/gtest.h>

namespace {

// An empty timecode stands for a movie that carries none.
KLMovieInfo movie(std::int64_t numerator, std::int64_t denominator, const char* timecode) {
  KLMovieInfo info;
  info.path = QStringLiteral("/movies/cut.mov");
  info.frameRateNumerator = numerator;
  info.frameRateDenominator = denominator;
  info.frameCount = 1000;
  info.startTimecode = QString::fromLatin1(timecode);
  return info;
}

// Both lookups are dereferenced unchecked, so the format name must be a known one and the text
// must parse in it.
KLTimecode in(const char* format, const char* text) {
  return *KLTimecode::timecodeWithString(QStringView(QString::fromLatin1(text)), *KLTimecodeFormat::named(format));
}

}  // namespace

// Where the movie's first frame is on the program, and a frame's timecode,
// for each way the start is known.
TEST(KLMovieClock, StartsWhereTheUserTheMovieOrTheProgramSays) {
  struct Case {
    const char* name;
    KLMovieInfo movie;
    const char* native;
    const char* programStart;
    const char* chosen;  // "" for none
    const char* start;
    const char* frame100;
  };
  // The drop-frame case keeps the frame, not the digits: 00:59:59;00 is frame 107970 - 108 =
  // 107862, which without dropping reads 00:59:55:12. In the last case, 100 frames after frame
  // 1770 is 1870; two labels are skipped at the minute, giving 00:01:02;12.
  const Case cases[] = {
      {"the movie's own", movie(24000, 1001, "01:00:00:00"), "23.98 NDF", "00:59:50:00", "", "01:00:00:00",
       "01:00:04:04"},
      {"no timecode: the program start", movie(25, 1, ""), "25.00", "10:00:00:00", "", "10:00:00:00", "10:00:04:00"},
      {"the user's choice first", movie(25, 1, "00:00:00:00"), "25.00", "10:00:00:00", "09:59:00:00", "09:59:00:00",
       "09:59:04:00"},
      {"drop-frame labels, frames kept", movie(30000, 1001, "00:59:59;00"), "29.97 NDF", "01:00:00:00", "",
       "00:59:55:12", "00:59:58:22"},
      {"across a dropped minute", movie(30000, 1001, "00:00:59;00"), "29.97 DF", "00:00:00;00", "", "00:00:59;00",
       "00:01:02;12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text becomes no choice at all and is never parsed as a timecode.
    const std::optional<KLTimecode> chosen =
        *c.chosen ? std::optional<KLTimecode>(in(c.native, c.chosen)) : std::nullopt;
    const KLMovieClock clock(c.movie, in(c.native, c.programStart), chosen);
    EXPECT_TRUE(clock.framesMatch());
    EXPECT_TRUE(clock.rateWarning().isEmpty());
    EXPECT_EQ(clock.startTC().stringValue(), c.start);
    EXPECT_EQ(clock.startTC().format(), *KLTimecodeFormat::named(c.native));
    EXPECT_EQ(clock.timecodeOfFrame(100).stringValue(), c.frame100);
    EXPECT_EQ(clock.frameOfTimecode(clock.timecodeOfFrame(100)), 100);
    // Frames before the movie's start count as negative numbers and are not held at zero.
    EXPECT_EQ(clock.frameOfTimecode(clock.startTC().timecodeByAddingFrames(-3)), -3);
  }
}

TEST(KLMovieClock, AMovieAtAnotherRateIsToldAndItsDigitsKept) {
  // The digits carry over although the count does not: 01:00:00:00 is frame 90000 at 25 a second
  // but 86400 at 24.
  const KLMovieClock pal(movie(25, 1, "01:00:00:00"), in("23.98 NDF", "00:00:00:00"));
  EXPECT_FALSE(pal.framesMatch());
  EXPECT_EQ(pal.rateWarning().toStdString(),
            "The movie plays 25 frames a second and the notes count 23.976 (23.98 NDF): a note's timecode will not "
            "name the frame the movie shows.");
  EXPECT_EQ(pal.startTC().stringValue(), "01:00:00:00");
  const KLMovieClock odd(movie(15, 1, ""), in("29.97 DF", "01:00:00;00"));
  EXPECT_FALSE(odd.framesMatch());
  EXPECT_TRUE(odd.rateWarning().startsWith("The movie plays 15 frames a second and the notes count 29.97 (29.97 DF)"))
      << odd.rateWarning().toStdString();
  // A variable rate is warned of, even when its average is the notes' rate.
  KLMovieInfo phone = movie(30000, 1001, "");
  // The average rate equals the notes' rate, so framesMatch stays true and this flag alone brings
  // the warning.
  phone.variableFrameRate = true;
  const KLMovieClock variable(phone, in("29.97 NDF", "01:00:00:00"));
  EXPECT_TRUE(variable.framesMatch());
  EXPECT_EQ(variable.rateWarning().toStdString(),
            "The movie's frames do not come at one rate (a variable frame rate): its frames are counted at their "
            "average rate of 29.97 a second, and a note shows the frame on display at its time.");
}
