#pragma once

// KLSceneTotals: the totals under a scene table.
//
// With scenes selected the totals cover the selection and the caption reads
// "Scenes selected:"; otherwise they cover the scenes shown, "Scenes shown:".
// Each total adds one column's values over those scenes, a scene without a
// value counting 0: scene counts, pages in eighths, estimated, actual and
// assembled seconds, and the differences (assembled minus actual, so a scene
// not yet assembled adds nothing).

#include "KLSceneTiming.h"

#include <QString>
#include <QStringList>

struct KLSceneTotals {
  // The summed keys, in column order.
  static const QStringList& summedKeys();

  static KLSceneTotals of(const KLObjectList& scenes, bool selected);

  QString caption;
  qint64 sceneCount = 0;
  qint64 eighths = 0;
  qint64 estimatedSecs = 0;
  qint64 actualSecs = 0;
  qint64 assembledSecs = 0;
  qint64 assembledOverActualSecs = 0;

  // The total of one summed key.
  qint64 total(const QString& key) const;
};
