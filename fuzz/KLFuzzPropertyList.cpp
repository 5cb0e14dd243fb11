// The property-list readers, XML and binary: the first byte chooses. Whatever
// is read must write and read back to the same values.

#include "KLFuzzSupport.h"
#include "platform/KLPropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool binary = (data[0] & 1) != 0;
  QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (binary && !input.startsWith("bplist00")) input.prepend("bplist00");
  QString error;
  const auto root = KLPropertyList::readData(input, &error);
  if (!root) {
    KL_FUZZ_CHECK(!error.isEmpty(), "a refused property list says why");
    return 0;
  }
  const auto xml = KLPropertyList::xmlData(*root, &error);
  if (!xml) return 0;  // values XML cannot hold (a binary string with a control character) are refused on writing
  const auto again = KLPropertyList::readData(*xml, &error);
  if (!again) std::fprintf(stderr, "%s\n%s\n", error.toUtf8().constData(), xml->left(4000).constData());
  KL_FUZZ_CHECK(again.has_value(), "what was written reads back");
  const auto xmlAgain = KLPropertyList::xmlData(*again, &error);
  KL_FUZZ_CHECK(xmlAgain && *xmlAgain == *xml, "what was written reads back to the same values");
  return 0;
}
