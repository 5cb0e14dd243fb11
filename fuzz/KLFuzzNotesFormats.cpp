// The readers of other tools' notes (EDL, marker list, marker table, this
// system's text, OpenTimelineIO, Final Cut Pro X XML), chosen by the first
// byte: whatever they take has an in point and ends no earlier than it
// starts, within one day, with text a document can save, and what they
// refuse says why; the notes written as
// OpenTimelineIO, which keeps every field, read back as the same number of
// notes; telling formats apart by content never fails.

#include "KLFuzzSupport.h"
#include "interchange/KLNotesExport.h"
#include "documents/KLStorableText.h"
#include "interchange/KLNotesImport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const KLNotesImportFormat formats[] = {KLNotesImportFormat::Edl,       KLNotesImportFormat::MarkerList,
                                                KLNotesImportFormat::MarkerTable, KLNotesImportFormat::NotesText,
                                                KLNotesImportFormat::Otio,      KLNotesImportFormat::FinalCutXXml};
  const KLNotesImportFormat format = formats[data[0] % std::size(formats)];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  (void)KLNotesImport::formatOfContent(bytes, QStringLiteral("notes.csv"));
  const KLTimecode start = KLTimecode::timecodeWithHour(1, 0, 0, 0, KLTimecodeFormat{30, true, (data[0] & 8) != 0});
  QString error;
  const std::optional<KLImportedProgram> program = KLNotesImport::read(format, bytes, start, &error);
  if (!program) {
    KL_FUZZ_CHECK(!error.isEmpty(), "a refused file says why");
    return 0;
  }
  const qint64 day = program->start.format().framesPerDay();
  for (const KLEditorNotePtr& note : program->notes) {
    KL_FUZZ_CHECK(note->pgmInTC().has_value(), "every note has an in point");
    KL_FUZZ_CHECK(note->pgmInTC()->framesSinceZero() >= 0 && note->pgmInTC()->framesSinceZero() < day,
                  "every note starts within one day");
    KL_FUZZ_CHECK(!note->pgmOutTC() || note->pgmOutTC()->framesSinceZero() <= day, "every note ends within one day");
    for (const QString& text : {note->elementType(), note->elementName(), note->title(), note->sourceName()})
      KL_FUZZ_CHECK(KLStorableText::storable(text) == text, "every text can be saved");
    KL_FUZZ_CHECK(note->pgmInTC()->format() == program->start.format(), "notes take the program's format");
    if (note->pgmOutTC())
      KL_FUZZ_CHECK(note->pgmOutTC()->framesSinceZero() >= note->pgmInTC()->framesSinceZero(), "no note ends before it starts");
  }
  // OpenTimelineIO counts from the program start: the notes from it on.
  KLEditorNoteList later;
  for (const KLEditorNotePtr& note : program->notes)
    if (note->pgmInTC()->framesSinceZero() >= program->start.framesSinceZero()) later.append(note);
  const KLNotesExportResult written =
      KLNotesExport::write(KLNotesExportFormat::Otio, KLNotesExportInput{QString(), program->start, later});
  KL_FUZZ_CHECK(written.ok(), "notes read can be written as OpenTimelineIO");
  const std::optional<KLImportedProgram> back = KLNotesImport::read(KLNotesImportFormat::Otio, written.data, program->start, &error);
  KL_FUZZ_CHECK(back.has_value(), "written OpenTimelineIO reads back");
  KL_FUZZ_CHECK(back->notes.size() == later.size(), "one marker per note");
  return 0;
}
