/*
 * Checks that a log message becomes a single line and goes to the innermost live capture,
 * whichever thread sent it.
 */
#include "platform/KLLog.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(KLLog, OneLinePerMessageCapturedByTheInnermostCapture) {
  KLLogCapture outer;
  KLLog(QStringLiteral("first"));
  {
    KLLogCapture inner;
    KLLog(QStringLiteral("second\nline"));
    EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("second line")});
  }
  std::thread worker([] { KLLog(QStringLiteral("from a worker")); });
  // Without the join, the worker's line might not be there yet when the lines are compared.
  worker.join();
  // Messages of other categories are not ours.
  qInfo("not a diagnostic");
  EXPECT_EQ(outer.lines(), (QStringList{QStringLiteral("first"), QStringLiteral("from a worker")}));
  outer.clear();
  EXPECT_TRUE(outer.lines().isEmpty());
}

}  // namespace
