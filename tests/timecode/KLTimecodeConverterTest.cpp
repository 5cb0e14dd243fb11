/*
 * Exercises the conversion of a timecode from a native program start to a display program start,
 * and the lists of display formats offered for a native format. The expected results follow one
 * path: take the input's frame offset from the native start, rescale it where the pair of formats
 * is a pulldown, and count it on from the display start. A timecode that is refused gives an empty
 * optional and one log line, so those tests capture the log too. The two halves meet in a loop
 * which checks that each offered format can also be converted to.
 */
#include "platform/KLLog.h"
#include "timecode/KLTimecodeConverter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A literal that does not parse makes value() throw, so a typing slip fails the test instead of
// feeding it an empty timecode.
KLTimecode tc(const char* text, std::uint8_t rate, bool ntsc, bool df) {
  return KLTimecode::timecodeWithString(std::string_view(text), rate, ntsc, df).value();
}

// Both starts carry the same digits, not the same frame count: 01:00:00:00 is 86400 frames at
// 23.98 NDF but 107892 once its text is read again as 29.97 DF.
std::shared_ptr<KLTimecodeConverter> converter(const KLTimecode& nativeStart, std::uint8_t rate, bool ntsc, bool df) {
  auto c = std::make_shared<KLTimecodeConverter>();
  c->setNativePgmStartTC(nativeStart);
  c->setDisplayPgmStartTC(KLTimecode::timecodeWithString(nativeStart.stringValue(), rate, ntsc, df).value());
  return c;
}

std::string convert(const std::shared_ptr<KLTimecodeConverter>& c, const KLTimecode& x) {
  const auto result = c->convertToDisplayTC(x);
  return result ? result->stringValue() : "none";
}

TEST(KLTimecodeConverter, InitialValuesConvertFrameForFrame) {
  const KLTimecodeConverter c;
  EXPECT_EQ(c.nativePgmStartTC(), tc("01:00:00:00", 24, true, false));
  EXPECT_EQ(c.displayPgmStartTC(), c.nativePgmStartTC());
  EXPECT_EQ(c.description(), "01:00:00:00 (23.98 NDF) -> 01:00:00:00 (23.98 NDF)");
  // The program start lies at count 86400, so these inputs fall before it, on it and after it.
  // With equal starts and formats the result must equal the input in count and format.
  for (std::int32_t n : {-100, 0, 1, 86400, 1000000})
    EXPECT_EQ(c.convertToDisplayTC(tc("00:00:00:00", 24, true, false).timecodeByAddingFrames(n)),
              tc("00:00:00:00", 24, true, false).timecodeByAddingFrames(n));
}

TEST(KLTimecodeConverter, PulldownTo2997DropFrame) {
  const auto c = converter(tc("01:00:00:00", 24, true, false), 30, true, true);
  EXPECT_EQ(c->description(), "01:00:00:00 (23.98 NDF) -> 01:00:00;00 (29.97 DF)");
  // One second is 24 native frames, and 24 * 5 / 4 = 30 display frames, which is again one second.
  EXPECT_EQ(convert(c, tc("01:00:01:00", 24, true, false)), "01:00:01;00");
  EXPECT_EQ(convert(c, tc("01:00:00:04", 24, true, false)), "01:00:00;05");
  EXPECT_EQ(convert(c, tc("00:59:59:23", 24, true, false)), "00:59:59;29");
  // Four native frames become five display frames, truncating toward zero both ways.
  const KLTimecode start = c->nativePgmStartTC();
  // Integer division drops the fraction: 3 * 5 / 4 = 3.75 gives 3, and -5 * 5 / 4 = -6.25 gives
  // -6. Rounding down would give -7 there, so the negative pairs tell the two apart.
  const std::vector<std::pair<int, int>> offsets = {{0, 0}, {1, 1},   {2, 2},   {3, 3},   {4, 5},   {5, 6},
                                                    {6, 7}, {7, 8},   {8, 10},  {-1, -1}, {-2, -2}, {-3, -3},
                                                    {-4, -5}, {-5, -6}};
  for (const auto& [native, display] : offsets) {
    const auto result = c->convertToDisplayTC(start.timecodeByAddingFrames(native));
    // Must be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->framesSinceTimecode(c->displayPgmStartTC()), display) << "native offset " << native;
    EXPECT_TRUE(result->hasSameFormat(c->displayPgmStartTC()));
  }
}

TEST(KLTimecodeConverter, PalConformAndRelabelling) {
  // PAL conform keeps the number of frames and changes the speed: 24 native frames after the start
  // are still 24 frames at 25 fps, one short of a second.
  const auto pal = converter(tc("01:00:00:00", 24, true, false), 25, false, false);
  EXPECT_EQ(convert(pal, tc("01:00:01:00", 24, true, false)), "01:00:00:24");

  // Relabelling also keeps the frame count. Ten minutes are 18000 frames without drop-frame, but
  // the drop-frame label 01:10:00;00 is already reached after 17982, so the remaining 18 show as
  // ;18.
  const auto relabel = converter(tc("01:00:00:00", 30, true, false), 30, true, true);
  EXPECT_EQ(convert(relabel, tc("01:00:10:00", 30, true, false)), "01:00:10;00");
  EXPECT_EQ(convert(relabel, tc("01:10:00:00", 30, true, false)), "01:10:00;18");

  const auto back = converter(tc("01:00:00;00", 60, true, true), 60, true, false);
  EXPECT_EQ(convert(back, tc("01:00:00;00", 60, true, true).timecodeByAddingFrames(3600)), "01:01:00:00");
}

TEST(KLTimecodeConverter, RefusalsLogOneLine) {
  {
    // The capture lives in its own block, so that each case counts only its own log lines.
    KLLogCapture log;
    const KLTimecodeConverter c;
    EXPECT_FALSE(c.convertToDisplayTC(tc("01:00:00:00", 25, false, false)));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                               "KLTimecodeConverter convertToDisplayTC: input 01:00:00:00 (25.00) does not match "
                               "01:00:00:00 (23.98 NDF) program start")});
  }
  for (const bool df : {false, true}) {
    KLLogCapture log;
    // Here the input does match the native start, so the refusal comes from the pair of formats
    // and the message names the target format instead of the start.
    const auto c = converter(tc("01:00:00:00", 25, false, false), 30, true, df);
    EXPECT_FALSE(c->convertToDisplayTC(tc("01:00:01:00", 25, false, false)));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("KLTimecodeConverter convertToDisplayTC: unsupported conversion "
                                                      "from 01:00:01:00 (25.00) to %1")
                                           .arg(df ? "29.97 DF" : "29.97 NDF")});
  }
  {
    // 24.00 to 23.98 NDF is a relabelling the converter does not make.
    KLLogCapture log;
    const auto c = converter(tc("01:00:00:00", 24, false, false), 24, true, false);
    EXPECT_FALSE(c->convertToDisplayTC(c->nativePgmStartTC()));
    EXPECT_EQ(log.lines().size(), 1);
  }
  {
    KLLogCapture log;
    // No input is not a refusal: the result is empty as well, but nothing is logged.
    EXPECT_FALSE(KLTimecodeConverter().convertToDisplayTC(std::nullopt));
    EXPECT_TRUE(log.lines().isEmpty());
  }
}

// Besides collecting titles, checks that each offered format is a timecode at frame zero. EXPECT
// is needed here, because ASSERT does not compile in a function that returns a value.
QStringList titles(const std::vector<KLDisplayFormatChoice>& choices) {
  QStringList result;
  for (const auto& choice : choices) {
    EXPECT_EQ(choice.format.framesSinceZero(), 0);
    result << choice.title;
  }
  return result;
}

TEST(KLTimecodeConverter, OfferedDisplayFormats) {
  const auto& all = KLTimecode::allValidFormatsArray();
  // The count of 99 shows that the offer depends on the format alone. The indexes used here follow
  // the menu order of allValidFormatsArray: 0 is 23.98 NDF, 3 and 4 are 29.97 NDF and DF, 7 and 8
  // are 59.94 NDF and DF.
  EXPECT_EQ(titles(KLTimecodeConverter::validDisplayFormatsForNativeTC(all[0].timecodeByAddingFrames(99))),
            (QStringList{"25.00 (PAL conform)", "29.97 NDF (pulldown)", "29.97 DF (pulldown)"}));
  EXPECT_EQ(titles(KLTimecodeConverter::validDisplayFormatsForNativeTC(all[3])), QStringList{"29.97 DF"});
  EXPECT_EQ(titles(KLTimecodeConverter::validDisplayFormatsForNativeTC(all[4])), QStringList{"29.97 NDF"});
  EXPECT_EQ(titles(KLTimecodeConverter::validDisplayFormatsForNativeTC(all[7])), QStringList{"59.94 DF"});
  EXPECT_EQ(titles(KLTimecodeConverter::validDisplayFormatsForNativeTC(all[8])), QStringList{"59.94 NDF"});
  for (int i : {1, 2, 5, 6, 9}) EXPECT_TRUE(KLTimecodeConverter::validDisplayFormatsForNativeTC(all[i]).empty());
  // Drop-frame at 23.98 is not among the ten listed formats, and nothing is offered for it.
  EXPECT_TRUE(KLTimecodeConverter::validDisplayFormatsForNativeTC(KLTimecode::timecodeWithFramesSinceZero(0, 24, true, true)).empty());

  // Every offered pair is one the converter converts.
  for (const KLTimecode& native : all) {
    for (const auto& choice : KLTimecodeConverter::validDisplayFormatsForNativeTC(native)) {
      KLTimecodeConverter c;
      c.setNativePgmStartTC(native);
      c.setDisplayPgmStartTC(choice.format);
      EXPECT_TRUE(c.convertToDisplayTC(native.timecodeByAddingFrames(1000))) << choice.title.toStdString();
    }
  }
}

TEST(KLTimecodeConverter, WindowChoicesIncludeTheNativeFormatSortedByFormat) {
  const auto& all = KLTimecode::allValidFormatsArray();
  EXPECT_EQ(titles(KLTimecodeConverter::displayFormatChoicesForNativeTC(all[0])),
            (QStringList{"23.98 NDF (native)", "25.00 (PAL conform)", "29.97 NDF (pulldown)", "29.97 DF (pulldown)"}));
  // The native entry is sorted in with the others, not put first: 29.97 DF comes second because
  // drop-frame off orders before on.
  EXPECT_EQ(titles(KLTimecodeConverter::displayFormatChoicesForNativeTC(all[4])),
            (QStringList{"29.97 NDF", "29.97 DF (native)"}));
  EXPECT_EQ(titles(KLTimecodeConverter::displayFormatChoicesForNativeTC(all[2])), QStringList{"25.00 (native)"});
}

}  // namespace
