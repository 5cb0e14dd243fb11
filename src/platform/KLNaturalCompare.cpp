/*
 * Orders texts with digit runs compared by value and other characters by code unit, so "a2" comes
 * before "a10".
 */
#include "KLNaturalCompare.h"

namespace {

int sign(int value) noexcept { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Compares the digit runs a[ia..ja) and b[ib..jb) by value.
int compareDigitRuns(QStringView a, qsizetype ia, qsizetype ja, QStringView b, qsizetype ib, qsizetype jb) noexcept {
  while (ia < ja - 1 && a[ia].digitValue() == 0) ++ia;
  while (ib < jb - 1 && b[ib].digitValue() == 0) ++ib;
  // With leading zeros skipped, the longer run is the larger number. Nothing is converted to an
  // integer, so runs of any length work.
  if (ja - ia != jb - ib) return ja - ia < jb - ib ? -1 : 1;
  for (; ia < ja; ++ia, ++ib) {
    const int da = a[ia].digitValue();
    const int db = b[ib].digitValue();
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

}  // namespace

int compareNumericallyWith(QStringView a, QStringView b) noexcept {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      qsizetype ei = i;
      qsizetype ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      if (const int order = compareDigitRuns(a, i, ei, b, j, ej)) return order;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i].unicode() < b[j].unicode() ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Reached when the texts differ at most in leading zeros; comparing characters puts "a01" before
  // "a1" and leaves 0 for identical texts.
  return sign(a.compare(b, Qt::CaseSensitive));
}
