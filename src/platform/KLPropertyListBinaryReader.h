#pragma once

// KLPropertyListBinaryReader: the binary property-list format ("bplist00"),
// read whole with libplist. Offsets, counts and cycles are libplist's to
// check; nesting is limited to KLPropertyList::kMaxDepth here.

#include "KLPropertyList.h"

class KLPropertyListBinaryReader {
 public:
  static std::optional<KLPropertyListDictionary> read(const QByteArray& data, QString* error);
};
