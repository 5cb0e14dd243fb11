#include "documents/KLSceneTiming.h"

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
  scene->setActualSecs(std::nullopt);
  EXPECT_EQ(scene->assembledOverActualSecs(), 95);

  std::vector<QVariant> heard;
  auto token = scene->observe("assembledOverActualSecs", KLObserving::New,
                              [&](const KLChange& c) { heard.push_back(c.newValue); });
  scene->setActualSecs(90);
  scene->setAssembledSecs(std::nullopt);
  EXPECT_EQ(heard, (std::vector<QVariant>{QVariant(5), QVariant()}));
}

TEST(KLSceneTiming, SceneCountFromTheName) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"12", 1}, {"12/13/14", 3}, {"", 0}, {"/12//13/", 2}, {"12A/12B", 2}, {"/", 0}};
  for (const auto& [name, count] : cases) EXPECT_EQ(KLSceneTiming::sceneCountForName(name), count) << name;
  EXPECT_EQ(KLSceneTiming::sceneCountForName(QString()), 0);
}

}  // namespace
