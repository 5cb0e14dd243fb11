#pragma once

// KLSortDescriptor: one key of a sort order.
//
// Compares the values two objects hold at a key path, ascending or
// descending. Absent values sort before present ones. The comparison is the
// descriptor's own function when it has one (a timecode column compares frame
// counts; a scene column compares numbers inside text); otherwise strings
// compare by code unit, or ignoring case for caseInsensitive(), and numbers
// and other ordered types by value. A list sorted by several descriptors is
// ordered by the first, ties by the second, and so on; remaining ties keep
// their order (the sort is stable).

#include "KLObservable.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class KLSortDescriptor {
 public:
  using Comparison = std::function<int(const QVariant&, const QVariant&)>;

  KLSortDescriptor() = default;
  KLSortDescriptor(QString keyPath, bool ascending, Comparison comparison = {}, QString comparisonName = {});
  static KLSortDescriptor caseInsensitive(QString keyPath, bool ascending);

  const QString& keyPath() const { return keyPath_; }
  bool ascending() const { return ascending_; }
  const QString& comparisonName() const { return comparisonName_; }
  KLSortDescriptor reversed() const;

  // -1, 0 or +1, the direction applied.
  int compareValues(const QVariant& a, const QVariant& b) const;
  int compareObjects(const KLObservable& a, const KLObservable& b) const {
    return compareValues(a.valueForKeyPath(keyPath_), b.valueForKeyPath(keyPath_));
  }

  friend bool operator==(const KLSortDescriptor& a, const KLSortDescriptor& b) {
    return a.keyPath_ == b.keyPath_ && a.ascending_ == b.ascending_ && a.comparisonName_ == b.comparisonName_;
  }

 private:
  QString keyPath_;
  bool ascending_ = true;
  Comparison comparison_;
  QString comparisonName_;
};

using KLSortDescriptors = QList<KLSortDescriptor>;

// Orders two objects by a list of descriptors: -1, 0 or +1.
int KLCompareObjects(const KLSortDescriptors& descriptors, const KLObservable& a, const KLObservable& b);

Q_DECLARE_METATYPE(KLSortDescriptor)
Q_DECLARE_METATYPE(KLSortDescriptors)
