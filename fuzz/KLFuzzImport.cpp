// The Final Cut Pro XML importer, reading a whole file as an import does.

#include "KLFuzzSupport.h"
#include "import/KLEditorNotesImporter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = klFuzzScratchFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), ".xml");
  KLImportedProgram program;
  program.start = KLTimecode::timecodeWithHour(1, 0, 0, 0, KLTimecodeFormat{24, true, false});
  QString error;
  if (!KLEditorNotesImporter::readProgram(path, program, &error)) {
    KL_FUZZ_CHECK(!error.isEmpty(), "a refused import says why");
    return 0;
  }
  for (const KLEditorNotePtr& note : program.notes) {
    if (note->pgmInTC()) KL_FUZZ_CHECK(note->pgmInTC()->format() == program.start.format(), "notes take the sequence's format");
  }
  return 0;
}
