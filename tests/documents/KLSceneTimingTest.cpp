/*
 * Checks the values a scene timing derives from its fields: the difference between assembled and
 * actual time, and the number of scenes in its name. The difference is followed through setters,
 * observers and totals, up to the limits of 32-bit input.
 */
#include "documents/KLSceneTiming.h"
#include "documents/KLSceneTotals.h"
#include "timecode/KLDurationFormatter.h"
#include "timecode/KLPageCountFormatter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(KLSceneTiming, AssembledOverActual) {
  auto scene = std::make_shared<KLSceneTiming>();
  EXPECT_FALSE(scene->assembledOverActualSecs());
  scene->setActualSecs(100);
  EXPECT_FALSE(scene->assembledOverActualSecs());  // no assembled time
  scene->setAssembledSecs(95);
  EXPECT_EQ(scene->assembledOverActualSecs(), -5);
  // The two fields are not treated alike: a missing actual time counts as zero, so 95 remains, but
  // a missing assembled time leaves no difference.
  scene->setActualSecs(std::nullopt);
  EXPECT_EQ(scene->assembledOverActualSecs(), 95);

  std::vector<QVariant> heard;
  auto token = scene->observe("assembledOverActualSecs", KLObserving::New,
                              [&](const KLChange& c) { heard.push_back(c.newValue); });
  scene->setActualSecs(90);
  scene->setAssembledSecs(std::nullopt);
  // The first change gives 95 - 90 = 5; clearing the assembled time then reports an empty value.
  EXPECT_EQ(heard, (std::vector<QVariant>{QVariant(5), QVariant()}));

  // The difference of two 32-bit times is worked out in 64 bits.
  scene->setActualSecs(INT32_MAX);
  scene->setAssembledSecs(INT32_MIN);
  EXPECT_EQ(scene->assembledOverActualSecs(), -qint64{4294967295});
  KLDurationFormatter difference;
  difference.setAlwaysShowSign(true);
  EXPECT_EQ(difference.stringForObjectValue(scene->valueForKey(KLSceneTiming::Keys::assembledOverActualSecs)),
            QString(QChar(0x2212)) + " 71582788:15");
  // And so are the totals.
  auto other = std::make_shared<KLSceneTiming>();
  other->setActualSecs(INT32_MAX);
  other->setEighths(INT32_MAX);
  scene->setEighths(INT32_MAX);
  const KLSceneTotals totals = KLSceneTotals::of({scene, other}, false);
  EXPECT_EQ(difference.stringForObjectValue(QVariant(totals.actualSecs)), "+ 71582788:14");
  // The second scene has no assembled time and adds nothing here, though its actual time is in the
  // other total.
  EXPECT_EQ(totals.assembledOverActualSecs, -qint64{4294967295});
  EXPECT_EQ(KLPageCountFormatter().stringForObjectValue(QVariant(totals.eighths)), "536870911 6/8");
}

TEST(KLSceneTiming, SceneCountFromTheName) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"12", 1}, {"12/13/14", 3}, {"", 0}, {"/12//13/", 2}, {"12A/12B", 2}, {"/", 0}};
  // Empty pieces between slashes do not count, so "/12//13/" gives 2 and "/" gives 0.
  for (const auto& [name, count] : cases) EXPECT_EQ(KLSceneTiming::sceneCountForName(name), count) << name;
  EXPECT_EQ(KLSceneTiming::sceneCountForName(QString()), 0);
}

}  // namespace
