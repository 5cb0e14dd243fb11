#pragma once

// KLPropertyListWriter: the XML text of a property list, made in blocks and,
// for a file, written through KLAtomicFile (the old file stays untouched on
// failure, and no file larger than KLPropertyList::kMaxFileSize is made).
// What can be written is KLPropertyList's to say.

#include "KLAtomicFile.h"
#include "KLPropertyList.h"

class KLPropertyListWriter {
 public:
  static std::optional<QByteArray> xmlData(const KLPropertyListDictionary& root, QString* error);
  static bool writeFile(const KLPropertyListDictionary& root, const QString& path, QString* error,
                        KLAtomicFile::Mode mode = KLAtomicFile::Mode::Replace);
};
