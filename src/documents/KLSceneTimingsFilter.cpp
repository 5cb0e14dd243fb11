#include "KLSceneTimingsFilter.h"

#include "KLSceneTiming.h"

#include <algorithm>

QStringList KLSceneTimingsFilter::daysToOffer(const QVariantList& distinctDays) {
  QStringList days;
  for (const QVariant& value : distinctDays)
    if (value.isValid() && !value.toString().isNull()) days.append(value.toString());
  std::stable_sort(days.begin(), days.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  return days;
}

std::optional<KLPredicate> KLSceneTimingsFilter::predicate(const std::optional<QString>& day, const QString& search) {
  using K = KLSceneTiming::Keys;
  QList<KLPredicate> conditions;
  if (!search.isEmpty()) {
    QList<KLPredicate> anyField;
    for (const QString& key : {K::sceneName, K::notes}) {
      if (auto contains = KLPredicate::predicateWithFormat("%K contains[cd] %@", {key, search})) {
        anyField.append(*contains);
      }
    }
    conditions.append(KLPredicate::orPredicateWithSubpredicates(anyField));
  }
  if (day) conditions.append(KLPredicate::equals(K::shootingDay, *day));
  if (conditions.isEmpty()) return std::nullopt;
  return KLPredicate::andPredicateWithSubpredicates(conditions);
}
