/*
 * Exercises the timecode value, which is a frame count together with a rate, an NTSC flag and a
 * drop-frame flag. Text and hour, minute, second and frame components are worked out from the
 * count, and reading text goes the other way, so much of the testing is tables and round trips
 * between the two. Equality looks at count and format, whereas compare() and the hash look at the
 * count alone. The last tests cover the format as a type of its own and the carrying of digits
 * from one format to another.
 */
#include "platform/KLLog.h"
#include "timecode/KLTimecode.h"

#include <QVariant>

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// A rate of 30 with the NTSC flag stands for 29.97; likewise 60 for 59.94 and 24 for 23.98.
KLTimecode df2997(std::int32_t frames) { return KLTimecode::timecodeWithFramesSinceZero(frames, 30, true, true); }
KLTimecode df5994(std::int32_t frames) { return KLTimecode::timecodeWithFramesSinceZero(frames, 60, true, true); }
KLTimecode ndf2398(std::int32_t frames) { return KLTimecode::timecodeWithFramesSinceZero(frames, 24, true, false); }
KLTimecode fps24(std::int32_t frames) { return KLTimecode::timecodeWithFramesSinceZero(frames, 24, false, false); }

struct FramesAndText {
  std::int32_t frames;
  const char* text;
};

TEST(KLTimecode, DropFrameFramesToTextAt2997) {
  // Two labels are skipped at each minute that is not a multiple of ten, so frame 1800 is
  // 00:01:00;02. Ten minutes hold 18000 - 9 * 2 = 17982 frames, an hour 107892 and a day 2589408.
  // Labels run on to 24:00:00;02 and start over at 2589411. Of the negative counts, -1 prints like
  // 2589409 and -3 like 2589407.
  const std::vector<FramesAndText> cases = {
      {0, "00:00:00;00"},       {1799, "00:00:59;29"},       {1800, "00:01:00;02"},
      {17981, "00:09:59;29"},   {17982, "00:10:00;00"},      {107892, "01:00:00;00"},
      {2589407, "23:59:59;29"}, {2589408, "24:00:00;00"},    {2589409, "24:00:00;01"},
      {2589410, "24:00:00;02"}, {2589411, "00:00:00;00"},    {-1, "24:00:00;01"},
      {-3, "23:59:59;29"},
  };
  for (const auto& c : cases) EXPECT_EQ(df2997(c.frames).stringValue(), c.text) << "frames " << c.frames;
}

TEST(KLTimecode, DropFrameFramesToTextAt5994) {
  // Four labels are skipped per minute here, so ten minutes hold 36000 - 9 * 4 = 35964 frames and
  // a day 5178816. The labels start over at 5178821, and -1 prints like 5178820.
  const std::vector<FramesAndText> cases = {
      {3599, "00:00:59;59"},    {3600, "00:01:00;04"},    {35963, "00:09:59;59"},
      {35964, "00:10:00;00"},   {215784, "01:00:00;00"},  {5178815, "23:59:59;59"},
      {5178816, "24:00:00;00"}, {5178820, "24:00:00;04"}, {5178821, "00:00:00;00"},
      {-6, "23:59:59;59"},      {-1, "24:00:00;04"},
  };
  for (const auto& c : cases) EXPECT_EQ(df5994(c.frames).stringValue(), c.text) << "frames " << c.frames;
}

TEST(KLTimecode, FrameCountIsKeptAsGiven) {
  // The identity is the count, also when it is negative or past the wrap.
  EXPECT_EQ(df2997(-1).framesSinceZero(), -1);
  EXPECT_EQ(df2997(2589411).framesSinceZero(), 2589411);
  // Both print as 00:00:00;00, so equal text does not mean equal timecodes.
  EXPECT_NE(df2997(2589411), df2997(0));
}

TEST(KLTimecode, NegativeNonDropFrameComponents) {
  // Each component carries the sign itself: -25 at 24 fps is -1 second and -1 frame. Reading the
  // text back adds the signed parts, -24 - 1 = -25, so the count survives.
  const std::vector<FramesAndText> cases = {{-1, "00:00:00:-1"}, {-24, "00:00:-1:00"}, {-25, "00:00:-1:-1"}};
  for (const auto& c : cases) {
    const KLTimecode tc = ndf2398(c.frames);
    EXPECT_EQ(tc.stringValue(), c.text);
    const auto back = KLTimecode::timecodeWithString(tc.stringValue(), 24, true, false);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->framesSinceZero(), c.frames);
  }
}

// As a signed 8-bit number, 200 becomes 200 - 256 = -56, while 100 still fits below the limit of
// 127.
TEST(KLTimecode, ComponentsWrapToEightBits) {
  // 200 hours at 24 fps: the hour field keeps its low 8 bits.
  EXPECT_EQ(fps24(200 * 3600 * 24).stringValue(), "-56:00:00:00");
  // Components of 100 and more print all their digits.
  EXPECT_EQ(fps24(100 * 3600 * 24).stringValue(), "100:00:00:00");
}

TEST(KLTimecode, TextToFrames) {
  struct Case {
    const char* text;
    std::uint8_t rate;
    bool ntsc, df;
    std::int32_t frames;
  };
  const std::vector<Case> cases = {
      {"01:00:00;00", 30, true, true, 107892},  {"01:00:00;00", 60, true, true, 215784},
      {"00:01:00;02", 30, true, true, 1800},    {"00:01:00;04", 60, true, true, 3600},
      {"01:00:00:00", 24, true, false, 86400},  {"01:00:00:00", 24, false, false, 86400},
      {"24:00:00;01", 30, true, true, 2589409}, {"00:01:00;00", 30, true, true, 1798},
      {"00:01:00;00", 60, true, true, 3596},    {"00:75:00:00", 24, false, false, 108000},
      {"1.2.3.4", 24, false, false, 89356},     {"01:00:00:00", 30, true, true, 107892},
      {" \t01;00;00;00 and more", 25, false, false, 90000},
  };
  for (const auto& c : cases) {
    const auto tc = KLTimecode::timecodeWithString(std::string_view(c.text), c.rate, c.ntsc, c.df);
    ASSERT_TRUE(tc.has_value()) << c.text;
    EXPECT_EQ(tc->framesSinceZero(), c.frames) << c.text;
  }
}

TEST(KLTimecode, TextThatIsNotFourIntegersReadsAsNothing) {
  // A comma is not a separator, and a sign without digits is not a number. The string_view and
  // QString overloads have to refuse the same texts.
  for (const char* text : {"01:00:00", "1,2,3,4", "", "01:00:00:", "a1:00:00:00", "01:-:00:00", "01:00:00:+"}) {
    EXPECT_FALSE(KLTimecode::timecodeWithString(std::string_view(text), 24, false, false).has_value()) << text;
    EXPECT_FALSE(KLTimecode::timecodeWithString(QString::fromLatin1(text), 24, false, false).has_value()) << text;
  }
}

TEST(KLTimecode, OutOfRangeComponentsNormalise) {
  EXPECT_EQ(KLTimecode::timecodeWithString(std::string_view("00:75:00:00"), 24, false, false)->stringValue(),
            "01:15:00:00");
  // 86400 + 29 frames are one hour, one second and five frames at 24 fps.
  EXPECT_EQ(KLTimecode::timecodeWithString(std::string_view("01:00:00:29"), 24, false, false)->stringValue(),
            "01:00:01:05");
  // A skipped drop-frame label is not moved up by the value itself.
  const KLTimecode skipped = KLTimecode::timecodeWithHour(0, 1, 0, 0, 30, true, true);
  // One minute is 1800 frames, less the two skipped labels. That count belongs to an earlier
  // label, so a label that does not exist prints as a different one.
  EXPECT_EQ(skipped.framesSinceZero(), 1798);
  EXPECT_EQ(skipped.stringValue(), "00:00:59;28");
  EXPECT_EQ(KLTimecode::timecodeWithString(std::string_view("00:01:00;00"), 60, true, true)->stringValue(),
            "00:00:59;56");
}

TEST(KLTimecode, DropFrameRoundTripOverAWholeWrapPeriod) {
  // Each period is a day plus the labels of hour 24: 2589408 + 3 and 5178816 + 5. Beyond it the
  // labels repeat, and text could no longer lead back to a single count.
  for (const auto& [rate, period] : {std::pair<std::uint8_t, std::int32_t>{30, 2589411}, {60, 5178821}}) {
    // Mismatches are counted and reported once after the loop, as one broken rule could otherwise
    // print millions of failures.
    std::int32_t mismatches = 0;
    std::int32_t firstMismatch = -1;
    char buffer[KLTimecode::kMaxStringLength];
    for (std::int32_t n = 0; n < period; ++n) {
      const KLTimecode tc = KLTimecode::timecodeWithFramesSinceZero(n, rate, true, true);
      // writeString returns the length written, and the view covers just that much of the buffer.
      // The buffer is reused, so the view is good only until the next pass.
      const std::string_view text(buffer, tc.writeString(buffer));
      const auto back = KLTimecode::timecodeWithString(text, rate, true, true);
      if (!back || back->framesSinceZero() != n) {
        if (mismatches++ == 0) firstMismatch = n;
      }
    }
    EXPECT_EQ(mismatches, 0) << "rate " << int(rate) << ", first mismatch at " << firstMismatch;
  }
}

TEST(KLTimecode, NonDropFrameRoundTripIncludingNegatives) {
  for (const KLTimecode& format : KLTimecode::allValidFormatsArray()) {
    // Drop-frame is left out because negative counts wrap into the day there and would not read
    // back as themselves.
    if (format.dropFrame()) continue;
    // A step of 7 shares no factor with the rates 24, 25, 30, 50 and 60, so the samples still
    // reach each frame position within a second.
    for (std::int32_t n = -200000; n <= 200000; n += 7) {
      const KLTimecode tc = format.withFramesSinceZero(n);
      const auto back = KLTimecode::timecodeWithString(tc.stringValue(), format.tcRate(), format.ntsc(), false);
      ASSERT_TRUE(back.has_value());
      ASSERT_EQ(back->framesSinceZero(), n) << format.formatName() << " " << tc.stringValue();
    }
  }
}

TEST(KLTimecode, FormatNamesAndMenuOrder) {
  const std::vector<std::string> expected = {"23.98 NDF", "24.00", "25.00",     "29.97 NDF", "29.97 DF",
                                             "30.00",     "50.00", "59.94 NDF", "59.94 DF",  "60.00"};
  std::vector<std::string> names;
  for (const KLTimecode& format : KLTimecode::allValidFormatsArray()) {
    EXPECT_EQ(format.framesSinceZero(), 0);
    names.push_back(format.formatName());
    EXPECT_EQ(KLTimecode::formatNamed(format.formatName()), format);
  }
  EXPECT_EQ(names, expected);
  // The same object comes back on each call, so a reference to the list can be kept.
  EXPECT_EQ(&KLTimecode::allValidFormatsArray(), &KLTimecode::allValidFormatsArray());
  // The rate alone does not say whether drop-frame is meant, so the name needs its NDF or DF.
  EXPECT_FALSE(KLTimecode::formatNamed("29.97").has_value());

  // Drop-frame without NTSC is named like the plain rate, but still prints ";".
  const KLTimecode odd = KLTimecode::timecodeWithFramesSinceZero(0, 30, false, true);
  EXPECT_EQ(odd.formatName(), "30.00");
  EXPECT_EQ(odd.stringValue(), "00:00:00;00");
  EXPECT_EQ(df2997(107892).description(), "01:00:00;00 (29.97 DF)");
  // An NTSC rate is the nominal one times 1000 / 1001: 24000 / 1001 = 23.976024.
  EXPECT_FLOAT_EQ(ndf2398(0).framesPerSecond(), 23.976024f);
  EXPECT_FLOAT_EQ(fps24(0).framesPerSecond(), 24.0f);
}

TEST(KLTimecode, ComparisonEqualityAndHash) {
  const KLTimecode a = KLTimecode::timecodeWithString(std::string_view("01:00:00:00"), 24, false, false).value();
  // The same count as a in another format: 86400 / 25 = 3456 seconds, which is 57 minutes and 36
  // seconds. So compare() finds no difference although the two are not equal, and a result of 0
  // must not be used as a test for equality.
  const KLTimecode b = KLTimecode::timecodeWithFramesSinceZero(86400, 25, false, false);
  EXPECT_EQ(b.stringValue(), "00:57:36:00");
  EXPECT_EQ(a.compare(b), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.compareTimecodeFormat(b), -1);
  EXPECT_EQ(b.compareTimecodeFormat(a), 1);
  EXPECT_EQ(a.compare(a.timecodeByAddingFrames(1)), -1);
  EXPECT_EQ(a.timecodeByAddingFrames(1).compare(a), 1);
  EXPECT_EQ(a, fps24(86400));
  EXPECT_EQ(a.hash(), std::hash<KLTimecode>()(fps24(86400)));
  EXPECT_EQ(a.hash(), b.hash());  // from the frame count alone
  EXPECT_EQ(fps24(0).hash(), static_cast<std::size_t>(static_cast<std::intptr_t>(INT32_MIN)));
  // a and b share a hash, which is allowed for unequal keys; equality then keeps them apart, and
  // only the repeated a is dropped.
  std::unordered_set<KLTimecode> set = {a, b, a};
  EXPECT_EQ(set.size(), 2u);
}

TEST(KLTimecode, SortingFormatsByFormat) {
  std::vector<KLTimecode> formats(KLTimecode::allValidFormatsArray().begin(), KLTimecode::allValidFormatsArray().end());
  // This order is not the menu order. Within one nominal rate, plain comes before NTSC, so 24.00
  // stands ahead of 23.98 NDF.
  std::sort(formats.begin(), formats.end(),
            [](const KLTimecode& x, const KLTimecode& y) { return x.compareTimecodeFormat(y) < 0; });
  std::vector<std::string> names;
  for (const KLTimecode& format : formats) names.push_back(format.formatName());
  EXPECT_EQ(names, (std::vector<std::string>{"24.00", "23.98 NDF", "25.00", "30.00", "29.97 NDF", "29.97 DF", "50.00",
                                             "60.00", "59.94 NDF", "59.94 DF"}));
}

TEST(KLTimecode, FrameArithmetic) {
  const KLTimecode start = df2997(107892);
  EXPECT_EQ(start.timecodeByAddingFrames(1800).stringValue(), "01:01:00;02");
  EXPECT_EQ(start.timecodeByAddingFrames(-107892).stringValue(), "00:00:00;00");
  EXPECT_EQ(start.framesSinceTimecode(df2997(100)), 107792);
  // Without a timecode to subtract, the distance is counted from zero.
  EXPECT_EQ(start.framesSinceTimecode(std::nullopt), 107892);
  EXPECT_EQ(start.framesSinceTimecode(fps24(7)), 107885);  // formats are not compared
  // 32-bit wrap instead of undefined behaviour.
  EXPECT_EQ(fps24(INT32_MAX).timecodeByAddingFrames(1).framesSinceZero(), INT32_MIN);
  EXPECT_EQ(fps24(INT32_MIN).framesSinceTimecode(fps24(1)), INT32_MAX);
  // The most negative count still wraps into the day at drop-frame.
  EXPECT_EQ(df2997(INT32_MIN).tcHour() >= 0, true);
}

TEST(KLTimecode, ZeroRateBecomes24WithOneWarning) {
  // The capture has to exist before the timecode is made, as the warning is logged during
  // construction.
  KLLogCapture log;
  const KLTimecode tc = KLTimecode::timecodeWithFramesSinceZero(48, 0, false, false);
  EXPECT_EQ(tc.tcRate(), 24);
  EXPECT_EQ(tc.framesSinceZero(), 48);
  // The count is kept and read at the substituted rate: 48 / 24 = 2 seconds.
  EXPECT_EQ(tc.stringValue(), "00:00:02:00");
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("KLTimecode: warning; tried to init with a zero rate!")});
}

TEST(KLTimecode, DefaultAndVariant) {
  const KLTimecode zero;
  EXPECT_EQ(zero, ndf2398(0));
  const QVariant v = QVariant::fromValue(df2997(1800));
  // Checked first, because value() on a variant of some unrelated type would quietly hand back a
  // default timecode.
  ASSERT_EQ(v.metaType(), QMetaType::fromType<KLTimecode>());
  EXPECT_EQ(v.value<KLTimecode>(), df2997(1800));
}

TEST(KLTimecodeFormat, EqualityAndOrderAgreeAndNamesFollowTheTen) {
  const auto& ten = KLTimecodeFormat::allValid();
  // The index serves both lists, so formats and timecodes must stay in the same order.
  for (std::size_t i = 0; i < ten.size(); ++i) {
    const KLTimecodeFormat format = ten[i];
    EXPECT_EQ(format.sampleTimecode().format(), format);
    EXPECT_EQ(format.name(), KLTimecode::allValidFormatsArray()[i].formatName());
    EXPECT_EQ(KLTimecodeFormat::named(format.name()), format);
    for (const KLTimecodeFormat& other : ten) {
      // Equal exactly when neither orders before the other, and the order is
      // the one timecodes use for their formats.
      EXPECT_EQ(format == other, !(format < other) && !(other < format));
      EXPECT_EQ(format < other, format.sampleTimecode().compareTimecodeFormat(other.sampleTimecode()) < 0);
    }
  }
  EXPECT_FALSE(KLTimecodeFormat::named("29.97"));
  // Drop-frame off before on, NTSC off before on, then the rate.
  EXPECT_LT((KLTimecodeFormat{30, true, false}), (KLTimecodeFormat{30, true, true}));
  // NTSC weighs more than drop-frame, and the next line shows that the rate weighs more than both
  // flags together.
  EXPECT_LT((KLTimecodeFormat{30, false, true}), (KLTimecodeFormat{30, true, false}));
  EXPECT_LT((KLTimecodeFormat{25, true, true}), (KLTimecodeFormat{30, false, false}));
}

TEST(KLTimecode, DigitsInAnotherFormat) {
  const KLTimecodeFormat pal{25, false, false};
  const KLTimecodeFormat df{30, true, true};
  const KLTimecode tc = *KLTimecode::timecodeWithString(std::string_view("01:02:03:29"), 30, false, false);
  // The digits are carried over, not the frame count, so the same label stands for a different
  // count afterwards.
  EXPECT_EQ(tc.withDigitsInFormat(df).description(), "01:02:03;29 (29.97 DF)");
  // Frame 29 does not exist at 25 fps: the last frame of that second.
  EXPECT_EQ(tc.withDigitsInFormat(pal).description(), "01:02:03:24 (25.00)");
  const KLTimecode start = *KLTimecode::timecodeWithString(std::string_view("10:00:00:00"), 24, true, false);
  // Going there and back restores the start because frame 00 exists at both rates. A frame that
  // had to be clamped, such as 29 to 24 above, would not come back.
  EXPECT_EQ(start.withDigitsInFormat(pal).withDigitsInFormat(start.format()), start);
}

}  // namespace
