#pragma once

// KLPropertyListXmlReader: the XML property-list format (version 1.0), read
// event by event with libxml2's SAX2 push parser under KLSafeXml's rules.
// The rules of reading (limits, errors, streamed lists) are KLPropertyList's.

#include "KLPropertyList.h"

class KLPropertyListXmlReader {
 public:
  static std::optional<KLPropertyListDictionary> read(const QByteArray& data, QString* error,
                                                      const KLPropertyList::StreamedList* streamed);
};
