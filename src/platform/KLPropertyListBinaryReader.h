#pragma once

// KLPropertyListBinaryReader: the binary property-list format ("bplist00").
//
// The format is a table of objects with an offset table and a trailer; any
// object may be referred to from many places. The reader checks everything
// while it reads, so a hostile file costs time and memory linear in its size:
// - the trailer, the offset table and every object lie inside the file, and
//   sizes, counts and references are in range before anything is allocated;
// - an object that contains itself (a cycle) is refused;
// - nesting deeper than KLPropertyList::kMaxDepth is refused before it is
//   followed, so the stack is bounded;
// - strings, numbers and data are converted once and shared wherever they
//   are referred to (Qt's values are implicitly shared); arrays and
//   dictionaries are built again at each reference. Two budgets bound what
//   shared references can multiply, and a file past either is refused as
//   soon as it passes: the work (every value built, and every element of
//   every array and dictionary, as a reader walking the result sees them) is
//   at most kMaxExpandedValues + kExpansionPerByte per byte of the file;
//   what the result keeps (KLPropertyList::kKeptValueBytes and the others,
//   an estimate of the memory of its values and containers; a streamed
//   element's is given back once it is handed over) is at most
//   KLPropertyList::keptBytesAllowed() of the file's size;
// - arrays and dictionaries are read in time linear in their size; the
//   streamed list (KLPropertyList::StreamedList) is handed over element by
//   element as it is read;
// - strings are never altered: NUL, lone surrogates, the non-characters
//   U+FFFE and U+FFFF, control characters the XML form cannot carry and
//   ASCII strings with high bytes are refused, as are integers that do not
//   fit 64 signed bits, UIDs, nulls, fills and non-finite dates.

#include "KLPropertyList.h"

class KLPropertyListBinaryReader {
 public:
  static constexpr qint64 kMaxExpandedValues = 1 << 20;
  static constexpr qint64 kExpansionPerByte = 2;

  static std::optional<KLPropertyListDictionary> read(const QByteArray& data, QString* error,
                                                      const KLPropertyList::StreamedList* streamed = nullptr);
};
