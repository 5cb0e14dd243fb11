#include "KLSceneTotals.h"

const QStringList& KLSceneTotals::summedKeys() {
  using K = KLSceneTiming::Keys;
  static const QStringList keys = {K::sceneCount, K::eighths,       K::estimatedSecs,
                                   K::actualSecs, K::assembledSecs, K::assembledOverActualSecs};
  return keys;
}

KLSceneTotals KLSceneTotals::of(const KLObjectList& scenes, bool selected) {
  KLSceneTotals totals;
  totals.caption = selected ? QStringLiteral("Scenes selected:") : QStringLiteral("Scenes shown:");
  for (const KLObjectPtr& object : scenes) {
    const auto& scene = static_cast<const KLSceneTiming&>(*object);
    totals.sceneCount += scene.sceneCount().value_or(0);
    totals.eighths += scene.eighths().value_or(0);
    totals.estimatedSecs += scene.estimatedSecs().value_or(0);
    totals.actualSecs += scene.actualSecs().value_or(0);
    totals.assembledSecs += scene.assembledSecs().value_or(0);
    totals.assembledOverActualSecs += scene.assembledOverActualSecs().value_or(0);
  }
  return totals;
}

qint64 KLSceneTotals::total(const QString& key) const {
  using K = KLSceneTiming::Keys;
  if (key == K::sceneCount) return sceneCount;
  if (key == K::eighths) return eighths;
  if (key == K::estimatedSecs) return estimatedSecs;
  if (key == K::actualSecs) return actualSecs;
  if (key == K::assembledSecs) return assembledSecs;
  if (key == K::assembledOverActualSecs) return assembledOverActualSecs;
  return 0;
}
