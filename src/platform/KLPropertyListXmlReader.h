#pragma once

// KLPropertyListXmlReader: the XML property-list format (version 1.0), read
// event by event with libxml2's SAX2 push parser under KLSafeXml's rules.
// The rules of reading (limits, errors, streamed lists) are KLPropertyList's.

#include "KLPropertyList.h"

#include <QIODevice>

class KLPropertyListXmlReader {
 public:
  static std::optional<KLPropertyListDictionary> read(const QByteArray& data, QString* error,
                                                      const KLPropertyList::StreamedList* streamed);
  // The same, fed block by block from a device (a file read as it is parsed).
  static std::optional<KLPropertyListDictionary> read(QIODevice& device, QString* error,
                                                      const KLPropertyList::StreamedList* streamed);
};
