#pragma once

// compareNumericallyWith: the comparison for table columns whose text holds
// numbers ("Scene 2" before "Scene 10").
//
// Runs of decimal digits compare by their numeric value; everything else
// compares character by character, case-sensitively, by UTF-16 code unit. A
// string that is a prefix of the other sorts first. Strings that would still
// compare equal but differ ("7" and "07") are ordered by plain code-unit
// comparison, so only identical strings give 0. Result: -1, 0 or +1.

#include <QStringView>

int compareNumericallyWith(QStringView a, QStringView b) noexcept;
