/*
 * Checks a formatter that turns integers into text and typed text back into integers, within
 * optional bounds.
 */
#include "platform/KLNumberFormatter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(KLNumberFormatter, PrintsAndReadsPlainIntegers) {
  KLNumberFormatter f;
  EXPECT_EQ(f.stringForObjectValue(QVariant(1234567)), QStringLiteral("1234567"));
  EXPECT_EQ(f.stringForObjectValue(QVariant(-5)), QStringLiteral("-5"));
  // A string is not a number to the formatter, even when it holds a digit.
  EXPECT_EQ(f.stringForObjectValue(QVariant(QStringLiteral("5"))), std::nullopt);
  // Spaces around the number are dropped, but one between digits, as in "4 2", is an error.
  EXPECT_EQ(f.getObjectValue(QStringLiteral(" 42 ")).value.toLongLong(), 42);
  EXPECT_EQ(f.getObjectValue(QStringLiteral("-42")).value.toLongLong(), -42);
  EXPECT_EQ(f.getObjectValue(QStringLiteral("+42")).value.toLongLong(), 42);
  for (const char* bad : {"", "-", "4 2", "1,000", "1.5", "x"})
    EXPECT_EQ(f.getObjectValue(QString::fromLatin1(bad)).error, QStringLiteral("Please enter a whole number.")) << bad;
  EXPECT_EQ(f.getObjectValue(QStringLiteral("99999999999999999999999")).error, QStringLiteral("The number is too large."));
}

TEST(KLNumberFormatter, Bounds) {
  KLNumberFormatter f;
  f.setMinimum(0);
  f.setMaximum(100);
  EXPECT_EQ(f.getObjectValue(QStringLiteral("-1")).error, QStringLiteral("The number must be 0 or more."));
  EXPECT_EQ(f.getObjectValue(QStringLiteral("101")).error, QStringLiteral("The number must be 100 or less."));
  // Too long for 64 bits as well, but with a minimum set the message about the bound is the one
  // given.
  EXPECT_EQ(f.getObjectValue(QStringLiteral("-99999999999999999999999")).error, QStringLiteral("The number must be 0 or more."));
  // Both bounds are themselves allowed.
  EXPECT_TRUE(f.getObjectValue(QStringLiteral("0")).ok);
  EXPECT_TRUE(f.getObjectValue(QStringLiteral("100")).ok);
  // Typing: a minus sign is refused when negatives are not allowed.
  EXPECT_EQ(f.isPartialStringValid("-", {1, 0}, "", {0, 0}), KLPartialString::replace("", 0));
  f.setMinimum(std::nullopt);
  EXPECT_TRUE(f.isPartialStringValid("-", {1, 0}, "", {0, 0}).accepted);
  // Even with negatives allowed, a minus sign after a digit is refused while typing.
  EXPECT_FALSE(f.isPartialStringValid("1-", {2, 0}, "1", {1, 0}).accepted);
}

}  // namespace
