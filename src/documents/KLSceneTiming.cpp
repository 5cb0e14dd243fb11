/*
 * Holds one scene row as observable values and defines how such rows sort. The setters change
 * their field inside changeValueForKey, under the same keys that the class description registers,
 * so reading by key and observing agree. The time difference is computed when asked for and not
 * stored.
 */
#include "KLSceneTiming.h"

#include "platform/KLNaturalCompare.h"

const KLClassDescription& KLSceneTiming::classDescription() const {
  static const KLClassDescription description =
      KLClassDescription()
          .property(Keys::sceneName, &KLSceneTiming::sceneName, &KLSceneTiming::setSceneName)
          .property(Keys::shootingDay, &KLSceneTiming::shootingDay, &KLSceneTiming::setShootingDay)
          .property(Keys::notes, &KLSceneTiming::notes, &KLSceneTiming::setNotes)
          .property(Keys::sceneCount, &KLSceneTiming::sceneCount, &KLSceneTiming::setSceneCount)
          .property(Keys::eighths, &KLSceneTiming::eighths, &KLSceneTiming::setEighths)
          .property(Keys::estimatedSecs, &KLSceneTiming::estimatedSecs, &KLSceneTiming::setEstimatedSecs)
          .property(Keys::actualSecs, &KLSceneTiming::actualSecs, &KLSceneTiming::setActualSecs)
          .property(Keys::assembledSecs, &KLSceneTiming::assembledSecs, &KLSceneTiming::setAssembledSecs)
          .readOnly(Keys::assembledOverActualSecs, &KLSceneTiming::assembledOverActualSecs, {Keys::actualSecs, Keys::assembledSecs});
  return description;
}

// Does not touch the scene count: whoever sets a name and wants the count to match sets it too,
// with sceneCountForName.
void KLSceneTiming::setSceneName(const QString& text) {
  changeValueForKey(Keys::sceneName, [&] { sceneName_ = text; });
}
void KLSceneTiming::setShootingDay(const QString& text) {
  changeValueForKey(Keys::shootingDay, [&] { shootingDay_ = text; });
}
void KLSceneTiming::setNotes(const QString& text) {
  changeValueForKey(Keys::notes, [&] { notes_ = text; });
}
void KLSceneTiming::setSceneCount(const Number& value) {
  changeValueForKey(Keys::sceneCount, [&] { sceneCount_ = value; });
}
void KLSceneTiming::setEighths(const Number& value) {
  changeValueForKey(Keys::eighths, [&] { eighths_ = value; });
}
void KLSceneTiming::setEstimatedSecs(const Number& value) {
  changeValueForKey(Keys::estimatedSecs, [&] { estimated_ = value; });
}
void KLSceneTiming::setActualSecs(const Number& value) {
  changeValueForKey(Keys::actualSecs, [&] { actual_ = value; });
}
void KLSceneTiming::setAssembledSecs(const Number& value) {
  changeValueForKey(Keys::assembledSecs, [&] { assembled_ = value; });
}

std::optional<qint64> KLSceneTiming::assembledOverActualSecs() const {
  if (!assembled_) return std::nullopt;
  // Widened before subtracting, so the subtraction itself cannot overflow. Assembled 95 and actual
  // 120 give -25; with no actual time the result is 95.
  return qint64{*assembled_} - actual_.value_or(0);
}

int KLSceneTiming::sceneCountForName(const QString& name) {
  int count = 0;
  for (const QStringView part : QStringView(name).split(u'/'))
    if (!part.isEmpty()) ++count;
  return count;
}

// The difference is left out because it has no setter.
const QStringList& KLSceneTiming::editableKeys() {
  static const QStringList keys = {Keys::sceneName,     Keys::notes,         Keys::sceneCount, Keys::shootingDay,
                                   Keys::eighths,       Keys::estimatedSecs, Keys::actualSecs, Keys::assembledSecs};
  return keys;
}

namespace {

int compareTexts(const QVariant& a, const QVariant& b) {
  const QString x = a.toString();
  const QString y = b.toString();
  const bool xSet = a.isValid() && !x.isNull();
  const bool ySet = b.isValid() && !y.isNull();
  // Two unset texts are equal, and an unset one comes before a set one. An empty text that is not
  // null counts as set.
  if (!xSet || !ySet) return xSet == ySet ? 0 : (xSet ? 1 : -1);
  return compareNumericallyWith(x, y);
}

int compareNumbers(const QVariant& a, const QVariant& b) {
  if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid() ? 0 : (a.isValid() ? 1 : -1);
  // Compared in 64 bits because the time difference also sorts through here.
  const qint64 x = a.toLongLong();
  const qint64 y = b.toLongLong();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

KLSortDescriptor KLSceneTiming::sortDescriptorForKey(const QString& key, bool ascending) {
  static const QStringList texts = {Keys::sceneName, Keys::shootingDay, Keys::notes};
  static const QStringList numbers = {Keys::sceneCount, Keys::eighths,       Keys::estimatedSecs,
                                      Keys::actualSecs, Keys::assembledSecs, Keys::assembledOverActualSecs};
  if (texts.contains(key)) return KLSortDescriptor(key, ascending, compareTexts, QStringLiteral("compareNumericallyWith:"));
  if (numbers.contains(key)) return KLSortDescriptor(key, ascending, compareNumbers, QStringLiteral("compare:"));
  // A key in neither list gets a default-made descriptor, so a new sortable property must be added
  // to one of them.
  return {};
}
