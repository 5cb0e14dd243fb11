#include "documents/KLTabDelimited.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(KLTabDelimited, ExcelMode) {
  EXPECT_EQ(componentsTabDelimitedForExcel({"", "\"", "a\tb", "line\nbreak", QString()}, true),
            "\"\"\t\"\"\"\"\t\"a b\"\t\"line\nbreak\"\t\"\"\n");
  EXPECT_EQ(componentsTabDelimitedForExcel({"say \"hi\""}, true), "\"say \"\"hi\"\"\"\n");
}

TEST(KLTabDelimited, PlainMode) {
  EXPECT_EQ(componentsTabDelimitedForExcel({"a\tb", "", "\"q\"", QString()}, false), "a\tb\t\t\"q\"\t\n");
  EXPECT_EQ(componentsTabDelimitedForExcel({}, false), "\n");
  EXPECT_EQ(componentsTabDelimitedForExcel({}, true), "\n");
}

}  // namespace
