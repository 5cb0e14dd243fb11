#pragma once

// KLPropertyListWriter: the XML text of a property list, made in blocks and,
// for a file, written atomically (the old file stays untouched on failure).
// What can be written is KLPropertyList's to say.

#include "KLPropertyList.h"

class KLPropertyListWriter {
 public:
  static std::optional<QByteArray> xmlData(const KLPropertyListDictionary& root, QString* error);
  static bool writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error);
};
