#include "KLMarkerListWriter.h"

#include "KLEdlWriter.h"

namespace {

// A cell on one line: tabs and line breaks made spaces.
QString cell(const QString& text, bool& flattened) {
  QString out = text;
  for (QChar& c : out) {
    if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      c = QLatin1Char(' ');
      flattened = true;
    }
  }
  return out;
}

}  // namespace

KLNotesExportResult KLMarkerListWriter::write(const KLNotesExportInput& input) {
  KLNotesExportResult result;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  // Marker lists hold timecodes, not times from the start: a note before
  // the program start is placed as well as any.
  const KLTimecode zero = input.programStart.withFramesSinceZero(0);
  const auto placed = KLNotesExport::placedNotes(notes, zero, QStringLiteral("a marker"), &result.error);
  if (!placed) return result;
  QString out;
  bool flattened = false;
  QStringList oneFrame, kinds, sources;
  for (const KLNotesExport::PlacedNote& entry : *placed) {
    const KLEditorNote& note = *entry.note;
    const QString label = KLNotesExport::noteLabel(entry.index, note);
    qint64 length = entry.out ? *entry.out - entry.in : 0;
    if (length <= 0) {
      oneFrame << label;
      length = 1;
    }
    if (!note.elementType().isEmpty()) kinds << label;
    if (!note.sourceName().isEmpty() || note.sourceInTC() || note.sourceOutTC()) sources << label;
    out += cell(note.elementName(), flattened) + QLatin1Char('\t') + KLNotesExport::timecodeText(*note.pgmInTC()) +
           QLatin1String("\tV1\t") + KLEdlWriter::locatorColour(note.elementType()).toLower() + QLatin1Char('\t') +
           cell(note.title(), flattened) + QLatin1Char('\t') + QString::number(length) + QLatin1Char('\n');
  }
  if (!oneFrame.isEmpty())
    result.warnings << KLNotesExport::notesWarning(
        QStringLiteral("A marker list gives every marker a length: %1 without one became one frame long: %2."), oneFrame);
  if (flattened) result.warnings << QStringLiteral("Tabs and line breaks in the texts became spaces: a marker is one line.");
  if (!kinds.isEmpty())
    result.warnings << KLNotesExport::notesWarning(
        QStringLiteral("A marker list has colours, not kinds: the kinds of %1 are only their colours there: %2."), kinds);
  if (!sources.isEmpty())
    result.warnings << KLNotesExport::notesWarning(
        QStringLiteral("A marker list has no place for source names and source timecodes: %1 had some, and they were "
                       "left out: %2."),
        sources);
  result.data = out.toUtf8();
  return result;
}
