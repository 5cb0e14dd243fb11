#include "KLCalculatorDefaults.h"
#include "KLTestPrinters.h"
#include "timecode/KLTimecodeCalculator.h"
#include "platform/KLLog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

QString text(const KLTimecode& tc) { return QString::fromStdString(tc.stringValue()); }
QString text(const std::optional<KLTimecode>& tc) { return tc ? text(*tc) : QStringLiteral("(none)"); }

KLTimecode at(const char* digits, const KLTimecodeFormat& format) {
  return *KLTimecode::timecodeWithString(QStringView(QString::fromLatin1(digits)), format);
}

const KLTimecodeFormat k2398{24, true, false};
const KLTimecodeFormat k24{24, false, false};
const KLTimecodeFormat k25{25, false, false};
const KLTimecodeFormat k2997{30, true, false};

using D = KLTimecodeCalculator::DefaultsKeys;

using Defaults = KLCalculatorDefaults;

}  // namespace

TEST(KLTimecodeCalculator, FirstLaunchValues) {
  Defaults d;
  KLTimecodeCalculator calculator;
  calculator.restore(d.defaults);
  EXPECT_EQ(calculator.sourceFormat(), k2398);
  EXPECT_EQ(text(calculator.programStartTC()), "01:00:00:00");
  EXPECT_EQ(calculator.sourceDuration().framesSinceZero(), 24);
  ASSERT_EQ(calculator.conversions().size(), 3u);
  EXPECT_EQ(calculator.conversions()[0].title, "25.00 (PAL conform)");
  EXPECT_EQ(calculator.conversions()[2].title, "29.97 DF (pulldown)");
  EXPECT_EQ(calculator.conversionIndex(), 2);
  EXPECT_EQ(text(calculator.convertedInTC()), "01:00:00;00");
  EXPECT_EQ(text(calculator.convertedOutTC()), "01:00:01;00");
  EXPECT_EQ(calculator.convertedDuration()->framesSinceZero(), 30);
  EXPECT_FALSE(calculator.undoManager().canUndo());
  // Restoring leaves the history empty and working.
  calculator.setSourceInTC(at("01:00:00:12", k2398));
  EXPECT_TRUE(calculator.undoManager().canUndo());
}

TEST(KLTimecodeCalculator, SourceFormatKeepsDigitsChoosesTheFirstConversionAndEmptiesTheHistory) {
  KLTimecodeCalculator calculator;
  calculator.setSourceInTC(at("01:00:00:20", k2398));
  calculator.setConversionIndex(2);
  calculator.setSourceFormat(k25);
  EXPECT_EQ(calculator.sourceInTC().description(), "01:00:00:20 (25.00)");
  EXPECT_TRUE(calculator.conversions().empty());
  EXPECT_EQ(calculator.conversionIndex(), -1);
  EXPECT_FALSE(calculator.convertedInTC());
  EXPECT_FALSE(calculator.undoManager().canUndo());
  // Frame 29 read at 24 fps rolls into the next second.
  calculator.setSourceFormat(k2997);
  calculator.setSourceInTC(at("01:00:00:29", k2997));
  calculator.setSourceFormat(k24);
  EXPECT_EQ(text(calculator.sourceInTC()), "01:00:01:05");
  calculator.setSourceFormat(k2398);
  EXPECT_EQ(calculator.conversionIndex(), 0);  // "25.00 (PAL conform)", not the one chosen before
}

TEST(KLTimecodeCalculator, DurationMovesTheOutPointAndEditsUndo) {
  KLTimecodeCalculator calculator;
  calculator.setSourceDuration(KLTimecode::timecodeWithFramesSinceZero(48, k2398));
  calculator.undoManager().endEventGroup();
  EXPECT_EQ(text(calculator.sourceOutTC()), "01:00:02:00");
  EXPECT_EQ(text(calculator.sourceInTC()), "01:00:00:00");
  calculator.setSourceOutTC(at("01:00:05:00", k2398));
  calculator.undoManager().endEventGroup();
  calculator.undoManager().undo();
  EXPECT_EQ(text(calculator.sourceOutTC()), "01:00:02:00");
  EXPECT_EQ(calculator.sourceDuration().framesSinceZero(), 48);
  calculator.undoManager().redo();
  EXPECT_EQ(text(calculator.sourceOutTC()), "01:00:05:00");
  // A converted format change leaves the history alone.
  calculator.setConversionIndex(1);
  EXPECT_TRUE(calculator.undoManager().canUndo());
  // The program start moves the converted start to the same digits.
  calculator.setProgramStartTC(at("00:59:00:00", k2398));
  EXPECT_EQ(text(calculator.convertedStartTC()), "00:59:00:00");
  EXPECT_EQ(text(calculator.convertedInTC()), "01:00:00:00");
}

TEST(KLTimecodeCalculator, StoredStateRoundTripsAndBadValuesFallBack) {
  Defaults d;
  {
    KLTimecodeCalculator calculator;
    calculator.restore(d.defaults);
    calculator.setSourceFormat(k25);
    calculator.setSourceOutTC(at("01:00:03:10", k25));
    calculator.addToTape(50);
    calculator.addToTape(-10);
    calculator.store(d.defaults);
  }
  // No conversion at 25.00: the stored converted format is removed, so the
  // registered one reads again.
  EXPECT_EQ(d.defaults.objectForKey(D::convertedFormat).toString(), "29.97 DF");
  KLTimecodeCalculator again;
  again.restore(d.defaults);
  EXPECT_EQ(again.sourceFormat(), k25);
  EXPECT_EQ(text(again.sourceOutTC()), "01:00:03:10");
  EXPECT_FALSE(again.convertedInTC());
  EXPECT_EQ(again.tapeTotalFrames(), 40);
  EXPECT_EQ(again.tapeText(), "+ 00:00:02:00  (50)\n- 00:00:00:10  (-10)\n= 00:00:01:15  (40)\n");

  KLLogCapture log;
  d.defaults.setObject("29.96", D::sourceFormat);
  d.defaults.setObject("not a time", D::sourceInTC);
  KLTimecodeCalculator fallback;
  fallback.restore(d.defaults);
  EXPECT_EQ(fallback.sourceFormat(), k2398);
  EXPECT_EQ(text(fallback.sourceInTC()), "01:00:00:00");
  EXPECT_EQ(log.lines().size(), 2);

  // Values a typed field would refuse are refused when read: each setting
  // falls back to its default, and says so.
  const struct {
    QString key;
    QVariant stored;
    const char* logged;
  } bad[] = {
      {D::sourceInTC, "100:40:43:03", "\"100:40:43:03\" stored for KLCalculatorSourceInTC is not a timecode"},
      {D::sourceOutTC, "01:00:00:24", "\"01:00:00:24\" stored for KLCalculatorSourceOutTC"},
      {D::tape, QVariantList{48, 2147483647}, "a line \"2147483647\" that is not a duration within a day"},
      {D::tape, QVariantList{48, "ten"}, "a line \"ten\""},
      {D::tape, QVariantList{48, 2.5}, "a line \"2.5\""},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.logged);
    Defaults fresh;
    fresh.defaults.setObject(c.stored, c.key);
    KLLogCapture heard;
    KLTimecodeCalculator calculator;
    calculator.restore(fresh.defaults);
    EXPECT_EQ(text(calculator.sourceInTC()), "01:00:00:00");
    EXPECT_EQ(text(calculator.sourceOutTC()), "01:00:01:00");
    EXPECT_TRUE(calculator.tape().empty());
    ASSERT_EQ(heard.lines().size(), 1);
    EXPECT_TRUE(heard.lines()[0].contains(QLatin1String(c.logged))) << heard.lines()[0].toStdString();
  }
}

// Settings files keep numbers as text; the tape reads them.
TEST(KLTimecodeCalculator, TapeLinesStoredAsText) {
  Defaults d;
  d.defaults.setObject(QVariantList{"48", "-24"}, D::tape);
  KLTimecodeCalculator calculator;
  calculator.restore(d.defaults);
  EXPECT_EQ(calculator.tape(), (std::vector<KLTimecodeCalculator::TapeLine>{{48}, {-24}}));
}

// A tape of many long durations passes 32 bits of frames: its total is
// exact, and its hours count on past a day.
TEST(KLTimecodeCalculator, TapeTotalsPastADayAndPast32Bits) {
  KLTimecodeCalculator calculator;
  calculator.setSourceFormat(k25);
  const std::int32_t almostADay = 2159999;  // 23:59:59:24
  for (int i = 0; i < 1000; ++i) calculator.addToTape(almostADay);
  EXPECT_EQ(calculator.tapeTotalFrames(), std::int64_t{almostADay} * 1000);
  EXPECT_TRUE(calculator.tapeText().endsWith("= 23999:59:20:00  (2159999000)\n")) << calculator.tapeText().right(60).toStdString();
  calculator.addToTape(-almostADay);
  EXPECT_TRUE(calculator.tapeText().contains("- 23:59:59:24  (-2159999)\n"));
}

TEST(KLTimecodeCalculator, TapeLinesAreUndoSteps) {
  KLTimecodeCalculator calculator;
  calculator.addToTape(24);
  calculator.undoManager().endEventGroup();
  calculator.addToTape(48);
  calculator.undoManager().endEventGroup();
  calculator.removeTapeLine(0);
  calculator.undoManager().endEventGroup();
  EXPECT_EQ(calculator.tapeTotalFrames(), 48);
  calculator.undoManager().undo();
  EXPECT_EQ(calculator.tape().size(), 2u);
  EXPECT_EQ(calculator.tapeTotalFrames(), 72);
}

// A new source format keeps the tape's digits, as it keeps the in and out
// points': a one-minute line stays a minute, a line taken away stays taken
// away, and a frame the new rate lacks normalises as the fields do.
TEST(KLTimecodeCalculator, SourceFormatKeepsTheTapesDigitsLikeTheFields) {
  KLTimecodeCalculator calculator;
  calculator.setSourceFormat(k25);
  calculator.addToTape(25 * 60);  // 00:01:00:00
  calculator.addToTape(-24);      // - 00:00:00:24
  calculator.setSourceInTC(at("01:00:00:24", k25));
  calculator.setSourceFormat(k24);
  EXPECT_EQ(calculator.tape(), (std::vector<KLTimecodeCalculator::TapeLine>{{24 * 60}, {-24}}));
  EXPECT_EQ(text(calculator.sourceInTC()), "01:00:01:00");
  EXPECT_TRUE(calculator.tapeText().startsWith("+ 00:01:00:00  (1440)\n- 00:00:01:00  (-24)\n")) << calculator.tapeText().toStdString();
  // 00:01:00;00 is a label drop-frame counting skips: it reads as the
  // fields read it.
  calculator.setSourceFormat(KLTimecodeFormat{30, true, true});
  calculator.setSourceInTC(at("00:01:00:00", KLTimecodeFormat{30, true, true}));
  EXPECT_TRUE(calculator.tapeText().startsWith("+ " + text(calculator.sourceInTC()))) << calculator.tapeText().toStdString();
  // Whole days count on.
  EXPECT_EQ(KLTimecodeCalculator::reexpressedDuration(-(2 * 2160000 + 25), k25, k24), -(2 * 2073600 + 24));
}
