#include "KLSceneTiming.h"

const KLClassDescription& KLSceneTiming::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription()
          .property("sceneName", &KLSceneTiming::sceneName, &KLSceneTiming::setSceneName)
          .property("shootingDay", &KLSceneTiming::shootingDay, &KLSceneTiming::setShootingDay)
          .property("notes", &KLSceneTiming::notes, &KLSceneTiming::setNotes)
          .property("sceneCount", &KLSceneTiming::sceneCount, &KLSceneTiming::setSceneCount)
          .property("eighths", &KLSceneTiming::eighths, &KLSceneTiming::setEighths)
          .property("estimatedSecs", &KLSceneTiming::estimatedSecs, &KLSceneTiming::setEstimatedSecs)
          .property("actualSecs", &KLSceneTiming::actualSecs, &KLSceneTiming::setActualSecs)
          .property("assembledSecs", &KLSceneTiming::assembledSecs, &KLSceneTiming::setAssembledSecs)
          .readOnly("assembledOverActualSecs", &KLSceneTiming::assembledOverActualSecs, {"actualSecs", "assembledSecs"});
  return description;
}

void KLSceneTiming::setSceneName(const QString& text) {
  changeValueForKey(u"sceneName", [&] { sceneName_ = text; });
}
void KLSceneTiming::setShootingDay(const QString& text) {
  changeValueForKey(u"shootingDay", [&] { shootingDay_ = text; });
}
void KLSceneTiming::setNotes(const QString& text) {
  changeValueForKey(u"notes", [&] { notes_ = text; });
}
void KLSceneTiming::setSceneCount(const Number& value) {
  changeValueForKey(u"sceneCount", [&] { sceneCount_ = value; });
}
void KLSceneTiming::setEighths(const Number& value) {
  changeValueForKey(u"eighths", [&] { eighths_ = value; });
}
void KLSceneTiming::setEstimatedSecs(const Number& value) {
  changeValueForKey(u"estimatedSecs", [&] { estimated_ = value; });
}
void KLSceneTiming::setActualSecs(const Number& value) {
  changeValueForKey(u"actualSecs", [&] { actual_ = value; });
}
void KLSceneTiming::setAssembledSecs(const Number& value) {
  changeValueForKey(u"assembledSecs", [&] { assembled_ = value; });
}

KLSceneTiming::Number KLSceneTiming::assembledOverActualSecs() const {
  if (!assembled_) return std::nullopt;
  return static_cast<int>(static_cast<std::int64_t>(*assembled_) - actual_.value_or(0));
}

int KLSceneTiming::sceneCountForName(const QString& name) {
  int count = 0;
  for (const QStringView part : QStringView(name).split(u'/'))
    if (!part.isEmpty()) ++count;
  return count;
}
