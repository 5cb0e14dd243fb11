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
  // The same order read from two objects of one class directly, without
  // values: what sorting and re-checking large lists use.
  using ObjectComparison = int (*)(const KLObservable&, const KLObservable&);

  KLSortDescriptor() = default;
  KLSortDescriptor(QString keyPath, bool ascending, Comparison comparison = {}, QString comparisonName = {});
  static KLSortDescriptor caseInsensitive(QString keyPath, bool ascending);

  const QString& keyPath() const { return keyPath_; }
  bool ascending() const { return ascending_; }
  const QString& comparisonName() const { return comparisonName_; }
  KLSortDescriptor reversed() const;
  // This order, compared with `comparison` when both objects are of the class
  // described by `forClass` (it must agree with the comparison of values).
  KLSortDescriptor withObjectComparison(const KLClassDescription* forClass, ObjectComparison comparison) const {
    KLSortDescriptor copy = *this;
    copy.objectClass_ = forClass;
    copy.objectComparison_ = comparison;
    return copy;
  }

  // -1, 0 or +1, the direction applied.
  int compareValues(const QVariant& a, const QVariant& b) const;
  int compareObjects(const KLObservable& a, const KLObservable& b) const {
    if (objectComparison_ && &a.classDescription() == objectClass_ && &b.classDescription() == objectClass_) {
      const int order = objectComparison_(a, b);
      const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
      return ascending_ ? sign : -sign;
    }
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
  const KLClassDescription* objectClass_ = nullptr;
  ObjectComparison objectComparison_ = nullptr;
};

using KLSortDescriptors = QList<KLSortDescriptor>;

// Orders two objects by a list of descriptors: -1, 0 or +1.
int KLCompareObjects(const KLSortDescriptors& descriptors, const KLObservable& a, const KLObservable& b);

Q_DECLARE_METATYPE(KLSortDescriptor)
Q_DECLARE_METATYPE(KLSortDescriptors)
