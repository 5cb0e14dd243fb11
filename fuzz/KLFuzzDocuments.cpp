// Whole documents opened from a file, record checks included: the first byte
// chooses editor notes or scene timings. A document that opens saves, and the
// saved file opens to the same document.

#include "KLFuzzSupport.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLSceneTimingsDocument.h"
#include "platform/KLUserDefaults.h"

#include <cstdint>
#include <memory>

namespace {

template <class Document>
void openSaveOpen(const QByteArray& bytes) {
  const QString path = klFuzzScratchFile(bytes, ".in");
  Document document;
  KLError error;
  if (!document.readFromFile(path, {}, &error)) {
    KL_FUZZ_CHECK(!error.description.isEmpty(), "a refused document says why");
    return;
  }
  // Drop-frame labels at rates other than multiples of 30 open with a
  // warning that they may not read back; everything else must.
  const bool promised = document.readWarnings().filter(QStringLiteral("drop-frame labels")).isEmpty();
  const QString saved = klFuzzScratchFolder().filePath(QStringLiteral("kl-fuzz-%1.out").arg(::getpid()));
  if (!document.writeToFile(saved, {}, &error)) return;  // texts a file cannot hold are refused on saving
  Document reopened;
  KL_FUZZ_CHECK(reopened.readFromFile(saved, {}, &error), "a saved document opens");
  if (!promised) return;
  if (!(reopened.propertyList() == document.propertyList())) {
    QString ignored;
    std::fprintf(stderr, "saved:\n%s\nreopened:\n%s\n", KLPropertyList::xmlData(document.propertyList(), &ignored)->constData(),
                 KLPropertyList::xmlData(reopened.propertyList(), &ignored)->constData());
  }
  KL_FUZZ_CHECK(reopened.propertyList() == document.propertyList(), "a saved document opens as it was");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    KLUserDefaults::useTemporaryStorage();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if ((data[0] & 1) == 0)
    openSaveOpen<KLEditorNotesDocument>(bytes);
  else
    openSaveOpen<KLSceneTimingsDocument>(bytes);
  return 0;
}
