/*
 * Orders values and objects as -1, 0 or +1. compareValues() settles absent values first, then uses
 * the descriptor's own function or the default comparison, and applies the direction last;
 * KLCompareObjects() asks each descriptor in turn until one decides.
 */
#include "KLSortDescriptor.h"

namespace {

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int defaultComparison(const QVariant& a, const QVariant& b) {
  if (a.metaType() == QMetaType::fromType<QString>() && b.metaType() == QMetaType::fromType<QString>())
    return sign(a.toString().compare(b.toString(), Qt::CaseSensitive));
  // Values that have no order between them count as equal.
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  return 0;
}

}  // namespace

KLSortDescriptor::KLSortDescriptor(QString keyPath, bool ascending, Comparison comparison, QString comparisonName)
    : keyPath_(std::move(keyPath)),
      ascending_(ascending),
      comparison_(std::move(comparison)),
      comparisonName_(std::move(comparisonName)) {}

KLSortDescriptor KLSortDescriptor::caseInsensitive(QString keyPath, bool ascending) {
  return KLSortDescriptor(
      std::move(keyPath), ascending,
      [](const QVariant& a, const QVariant& b) { return sign(a.toString().compare(b.toString(), Qt::CaseInsensitive)); },
      QStringLiteral("caseInsensitiveCompare"));
}

KLSortDescriptor KLSortDescriptor::reversed() const {
  KLSortDescriptor copy = *this;
  copy.ascending_ = !ascending_;
  return copy;
}

int KLSortDescriptor::compareValues(const QVariant& a, const QVariant& b) const {
  int order;
  if (!a.isValid() || !b.isValid()) {
    // Two absent values tie. The direction applies here too, so absent values come last in a
    // descending order.
    order = a.isValid() == b.isValid() ? 0 : (a.isValid() ? 1 : -1);
  } else {
    // A custom function may return any int; reducing it to its sign first keeps the negation below
    // from overflowing.
    order = comparison_ ? sign(comparison_(a, b)) : defaultComparison(a, b);
  }
  return ascending_ ? order : -order;
}

int KLCompareObjects(const KLSortDescriptors& descriptors, const KLObservable& a, const KLObservable& b) {
  for (const KLSortDescriptor& descriptor : descriptors)
    if (const int order = descriptor.compareObjects(a, b)) return order;
  return 0;
}
