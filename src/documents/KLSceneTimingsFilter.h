#pragma once

// KLSceneTimingsFilter: which scenes a scene-timings window shows.
//
// - daysToOffer(days): the shooting days to offer in the Day popup after
//   "All": the distinct days given, sorted as text without regard to case
//   (day 10 sorts before day 2, as in the popup of every scene list).
// - predicate(day, search): a scene passes when its shooting day is `day`
//   exactly (no day: any day) and, with a search text, when its scene name or
//   its notes contain the text, ignoring case and accents. Nothing when there
//   is neither day nor search text (every scene shows).

#include "platform/KLPredicate.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

struct KLSceneTimingsFilter {
  static QStringList daysToOffer(const QVariantList& distinctDays);
  static std::optional<KLPredicate> predicate(const std::optional<QString>& day, const QString& search);
};
