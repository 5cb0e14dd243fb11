/*
 * Pins down how a count of seconds becomes mm:ss text and how typed text becomes seconds again.
 * Printing is strict about signs and padding, while reading accepts several separators and ignores
 * trailing words, so the two are not mirror images.
 */
#include "timecode/KLDurationFormatter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// U+2212, the true minus sign, not the ASCII hyphen that typed input uses.
const QString kMinus = QString(QChar(0x2212)) + QLatin1Char(' ');
const QString kEnSpace = QString(QChar(0x2002)) + QLatin1Char(' ');

TEST(KLDurationFormatter, Printing) {
  KLDurationFormatter f;
  EXPECT_EQ(f.stringForSeconds(125), "02:05");
  EXPECT_EQ(f.stringForSeconds(0), "00:00");
  EXPECT_EQ(f.stringForSeconds(6000), "100:00");
  EXPECT_EQ(f.stringForSeconds(-90), kMinus + "01:30");
  // The magnitude, 2147483648, does not fit in 32 bits, so negating the value as an int32 would
  // overflow: 35791394 * 60 + 8.
  EXPECT_EQ(f.stringForSeconds(INT32_MIN), kMinus + "35791394:08");
  f.setAlwaysShowSign(true);
  EXPECT_EQ(f.stringForSeconds(125), "+ 02:05");
  EXPECT_EQ(f.stringForSeconds(0), kEnSpace + "00:00");
  EXPECT_EQ(f.stringForSeconds(-90), kMinus + "01:30");
  // Any number prints; anything else prints nothing.
  EXPECT_EQ(f.stringForObjectValue(QVariant(qint64(61))), "+ 01:01");
  // Fractions are cut off, not rounded: 61.9 prints as 61 seconds.
  EXPECT_EQ(f.stringForObjectValue(QVariant(61.9)), "+ 01:01");
  EXPECT_EQ(f.stringForObjectValue(QVariant(QStringLiteral("61"))), std::nullopt);
  EXPECT_EQ(f.stringForObjectValue(QVariant()), std::nullopt);
}

TEST(KLDurationFormatter, Reading) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> seconds;
  };
  // In "130" the last two digits are the seconds. In "1:75" the 75 is no valid seconds part, so
  // the 1 is read alone, as seconds. In "-1:30" the sign covers only the minutes: -60 + 30.
  // "99999999:00" exceeds 32 bits.
  const std::vector<Case> cases = {
      {"1:30", 90}, {"1 30", 90},  {"1.30", 90},   {"1/30", 90},       {"130", 90},
      {"90", 90},   {"5", 5},      {"1:75", 1},    {"-1:30", -30},     {"2:05 and more", 125},
      {"0", 0},     {"", {}},      {"abc", {}},    {"99999999:00", {}}, {"\t1;59", 119},
  };
  const KLDurationFormatter f;
  for (const auto& c : cases) {
    const KLFormatterParse parse = f.getObjectValue(QString::fromLatin1(c.text));
    if (c.seconds) {
      ASSERT_TRUE(parse.ok) << c.text;
      EXPECT_EQ(parse.value.toInt(), *c.seconds) << c.text;
    } else {
      EXPECT_FALSE(parse.ok) << c.text;
      EXPECT_EQ(parse.error, QStringLiteral("Failed to parse valid mm:ss duration from string"));
    }
  }
  // The printed form of a negative value does not read back: the minus sign
  // and the en space are not part of a number.
  EXPECT_FALSE(f.getObjectValue(f.stringForSeconds(-90)).ok);
}

}  // namespace
