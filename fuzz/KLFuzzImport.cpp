// The Final Cut Pro XML importer, reading a whole file as an import does,
// text generators and markers both; then the notes it found go out through
// every export, and markers written come back as the same notes.

#include "KLFuzzSupport.h"
#include "interchange/KLXmemlWriter.h"
#include "interchange/KLEditorNotesImporter.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = klFuzzScratchFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), ".xml");
  KLImportedProgram program;
  program.start = KLTimecode::timecodeWithHour(1, 0, 0, 0, KLTimecodeFormat{24, true, false});
  QString error;
  if (!KLEditorNotesImporter::readProgram(path, program, &error, {true, true})) {
    KL_FUZZ_CHECK(!error.isEmpty(), "a refused import says why");
    return 0;
  }
  for (const KLEditorNotePtr& note : program.notes) {
    if (note->pgmInTC()) KL_FUZZ_CHECK(note->pgmInTC()->format() == program.start.format(), "notes take the sequence's format");
  }
  const KLNotesExportInput input{program.name.value_or(QString()), program.start, program.notes};
  for (const KLNotesExportFormat format : KLNotesExport::allFormats()) {
    const KLNotesExportResult result = KLNotesExport::write(format, input);
    KL_FUZZ_CHECK(result.ok() || result.data.isEmpty(), "a refused export gives no file");
    if (format == KLNotesExportFormat::Edl)
      KL_FUZZ_CHECK(std::all_of(result.data.begin(), result.data.end(), [](char c) { return c > 0 && c < 0x7f; }),
                    "an EDL is printable ASCII");
  }
  const KLNotesExportResult markers = KLXmemlWriter::write(input);
  if (!markers.ok() || markers.warnings.join(' ').contains(QLatin1String("Control characters"))) return 0;
  KLImportedProgram back;
  back.start = program.start;
  const QString written = klFuzzScratchFile(markers.data, ".xml");
  KL_FUZZ_CHECK(KLEditorNotesImporter::readProgram(written, back, &error, {false, true}), "written markers read back");
  const KLEditorNoteList expected = KLNotesExport::timelineOrder(program.notes);
  KL_FUZZ_CHECK(back.notes.size() == expected.size(), "one note per marker");
  // Texts of white space with a line break (an indented empty element) read
  // back as none; spaces alone are kept.
  const auto same = [](const QString& a, const QString& b) {
    const bool indentation = a.trimmed().isEmpty() && (a.isEmpty() || a.contains(QLatin1Char('\n')) || a.contains(QLatin1Char('\r')));
    return indentation ? b.isEmpty() : a == b;
  };
  for (qsizetype i = 0; i < expected.size(); ++i) {
    KL_FUZZ_CHECK(back.notes[i]->pgmInTC() == expected[i]->pgmInTC(), "in points come back");
    KL_FUZZ_CHECK(back.notes[i]->pgmOutTC() == expected[i]->pgmOutTC(), "out points come back");
    KL_FUZZ_CHECK(same(expected[i]->elementType(), back.notes[i]->elementType()), "kinds come back");
    KL_FUZZ_CHECK(same(expected[i]->title(), back.notes[i]->title()), "descriptions come back");
  }
  return 0;
}
