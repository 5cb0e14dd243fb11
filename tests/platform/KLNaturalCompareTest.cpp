/*
 * Checks a three-way text comparison that takes runs of digits as numbers.
 */
#include "platform/KLNaturalCompare.h"

#include <QString>

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(KLNaturalCompare, OrdersNumbersByValue) {
  std::vector<QString> names = {"11", "10A", "2", "10", "Scene 10", "Scene 2", "Scene 2b"};
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return compareNumericallyWith(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<QString>{"2", "10", "10A", "11", "Scene 2", "Scene 2b", "Scene 10"}));
}

TEST(KLNaturalCompare, DefiniteOrder) {
  // Equal in value, yet never a tie: the leading zero decides, so sorting gives one definite
  // order.
  EXPECT_NE(compareNumericallyWith(u"7", u"07"), 0);
  EXPECT_EQ(compareNumericallyWith(u"7", u"07"), -compareNumericallyWith(u"07", u"7"));
  EXPECT_EQ(compareNumericallyWith(u"12", u"12"), 0);
  EXPECT_EQ(compareNumericallyWith(u"", u""), 0);
  EXPECT_EQ(compareNumericallyWith(u"", u"1"), -1);
  EXPECT_EQ(compareNumericallyWith(u"a", u"B"), 1);  // case-sensitive: "B" < "a"
  // The number has 24 digits, more than a 64-bit integer can hold, and still compares by value.
  EXPECT_EQ(compareNumericallyWith(u"100000000000000000000001", u"99"), 1);
}

}  // namespace
