/*
 * Pins down the text form of page counts held as whole eighths of a page, in both directions.
 * Reading is stricter than printing needs, and the last loop ties the two together by sending 0 to
 * 24 eighths through both.
 */
#include "timecode/KLPageCountFormatter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KLPageCountFormatter, Printing) {
  // Whole pages and remainder both come from division that truncates toward zero, so each keeps
  // the sign: -13 is -1 page and -5 eighths. Below one page the whole part is left out.
  const std::vector<std::pair<std::int32_t, const char*>> cases = {
      {0, "0/8"},    {5, "5/8"},   {7, "7/8"},     {8, "1 0/8"},    {13, "1 5/8"},
      {15, "1 7/8"}, {16, "2 0/8"}, {-3, "-3/8"},  {-8, "-1 0/8"},  {-13, "-1 -5/8"},
  };
  for (const auto& [eighths, text] : cases) EXPECT_EQ(KLPageCountFormatter::stringForEighths(eighths), text);
  const KLPageCountFormatter f;
  EXPECT_EQ(f.stringForObjectValue(QVariant(13)), "1 5/8");
  EXPECT_EQ(f.stringForObjectValue(QVariant(QStringLiteral("13"))), std::nullopt);
}

TEST(KLPageCountFormatter, Reading) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> eighths;
  };
  // A lone number means eighths, so "7" is read but "8" and "12" are refused; a denominator, if
  // given, must be 8. "999999999 0" would need 7999999992 eighths, more than 32 bits hold.
  const std::vector<Case> cases = {
      {"1 5/8", 13}, {"5/8", 5},   {"1 5 8", 13}, {"1 5 4", {}}, {"1 9/8", {}}, {"12", {}},
      {"2 0/8", 16}, {"-3", -3},   {"1 0", 8},    {"7", 7},      {"8", {}},     {"", {}},
      {"pages", {}}, {"\n 1\t2", 10}, {"-1 -5/8", -13}, {"999999999 0", {}},
  };
  const KLPageCountFormatter f;
  for (const auto& c : cases) {
    const KLFormatterParse parse = f.getObjectValue(QString::fromLatin1(c.text));
    if (c.eighths) {
      ASSERT_TRUE(parse.ok) << c.text;
      EXPECT_EQ(parse.value.toInt(), *c.eighths) << c.text;
    } else {
      EXPECT_FALSE(parse.ok) << c.text;
      EXPECT_EQ(parse.error, QStringLiteral("Failed to parse valid page count from string"));
    }
  }
  // What is printed reads back, up to three pages.
  for (std::int32_t n = 0; n <= 24; ++n)
    EXPECT_EQ(KLPageCountFormatter::eighthsFromString(KLPageCountFormatter::stringForEighths(n)), n);
}

}  // namespace
