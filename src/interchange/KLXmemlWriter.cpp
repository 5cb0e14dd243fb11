/*
 * Turns a list of editor notes into one XML document held in memory. The first pass walks the
 * notes in timeline order, checks each one and converts it to a marker with frame counts relative
 * to the program start; the second writes the sequence header and then the markers. A note that
 * fails the checks ends the export with an error before the first element is written. Notes with
 * details a marker cannot hold, and dropped characters, are gathered along the way and become
 * warnings at the end.
 */
#include "KLXmemlWriter.h"

#include <QXmlStreamWriter>

namespace {

// A text element whose carriage returns survive reading: a reader turns a
// written CR LF into LF, so each CR is written as a character reference.
void writeText(QXmlStreamWriter& xml, const QString& element, const QString& text) {
  xml.writeStartElement(element);
  // A text of a, CR, LF, b splits into "a" and LF plus "b", with one reference written between
  // them. A lone CR gives two empty pieces, which write one reference and no characters.
  const QStringList pieces = text.split(QLatin1Char('\r'));
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0) xml.writeEntityReference(QStringLiteral("#13"));
    if (!pieces[i].isEmpty()) xml.writeCharacters(pieces[i]);
  }
  xml.writeEndElement();
}

void writeRate(QXmlStreamWriter& xml, const KLTimecode& format) {
  xml.writeStartElement(QStringLiteral("rate"));
  xml.writeTextElement(QStringLiteral("timebase"), QString::number(format.tcRate()));
  xml.writeTextElement(QStringLiteral("ntsc"), format.ntsc() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  xml.writeEndElement();
}

}  // namespace

KLNotesExportResult KLXmemlWriter::write(const KLNotesExportInput& input) {
  KLNotesExportResult result;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  const KLTimecode& start = input.programStart;

  struct Marker {
    QString name, comment;
    // An out of -1 stands for no out point. A real one is never negative here, because it is
    // checked against an in point of at least 0.
    qint64 in = 0, out = -1;
  };
  std::vector<Marker> markers;
  markers.reserve(std::size_t(notes.size()));
  qint64 duration = 0;
  qsizetype unplaced = 0;
  bool dropped = false;
  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    const auto in = note.pgmInTC();
    if (!in) {
      result.error = QStringLiteral("The %1 has no program in point: a marker needs one.")
                         .arg(KLNotesExport::noteLabel(i, note));
      return result;
    }
    Marker marker;
    marker.in = KLNotesExport::framesFromStart(start, *in);
    if (marker.in < 0) {
      result.error = QStringLiteral("The %1 starts at %2, before the program start %3: markers count from the "
                                    "program start.")
                         .arg(KLNotesExport::noteLabel(i, note), KLNotesExport::timecodeText(*in), KLNotesExport::timecodeText(start));
      return result;
    }
    if (const auto out = note.pgmOutTC()) {
      marker.out = KLNotesExport::framesFromStart(start, *out);
      if (marker.out < marker.in) {
        result.error = QStringLiteral("The %1 ends before it starts: its out point %2 comes before its in point %3.")
                           .arg(KLNotesExport::noteLabel(i, note), KLNotesExport::timecodeText(*out), KLNotesExport::timecodeText(*in));
        return result;
      }
    }
    // A note without an out point counts as one frame long: with its in at 100 the sequence must
    // reach 101, while a note from 100 to 150 needs 150.
    duration = std::max(duration, marker.out >= 0 ? marker.out : marker.in + 1);
    // The same flag goes through every xmlText call, the program name's below included, so it can
    // be read only after the document is written.
    marker.name = KLNotesExport::xmlText(note.elementType(), dropped);
    marker.comment = KLNotesExport::xmlText(note.title(), dropped);
    if (!note.elementName().isEmpty() || !note.sourceName().isEmpty() || note.sourceInTC() || note.sourceOutTC())
      ++unplaced;
    markers.push_back(std::move(marker));
  }

  QByteArray data;
  QXmlStreamWriter xml(&data);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(-1);  // one tab per level
  xml.writeStartDocument();
  xml.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
  xml.writeStartElement(QStringLiteral("xmeml"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("5"));
  xml.writeStartElement(QStringLiteral("sequence"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-1"));
  writeText(xml, QStringLiteral("name"), KLNotesExport::xmlText(input.programName, dropped));
  xml.writeTextElement(QStringLiteral("duration"), QString::number(duration));
  writeRate(xml, start);
  xml.writeStartElement(QStringLiteral("timecode"));
  writeRate(xml, start);
  xml.writeTextElement(QStringLiteral("string"), KLNotesExport::timecodeText(start));
  // The start's own count since zero, whereas markers count from the start: a marker on the
  // program's first frame has in 0 whatever this value is.
  xml.writeTextElement(QStringLiteral("frame"), QString::number(start.framesSinceZero()));
  xml.writeTextElement(QStringLiteral("displayformat"), start.dropFrame() ? QStringLiteral("DF") : QStringLiteral("NDF"));
  xml.writeEndElement();  // timecode
  xml.writeStartElement(QStringLiteral("media"));
  xml.writeStartElement(QStringLiteral("video"));
  xml.writeEmptyElement(QStringLiteral("track"));
  xml.writeEndElement();  // video
  xml.writeEndElement();  // media
  for (const Marker& marker : markers) {
    xml.writeStartElement(QStringLiteral("marker"));
    writeText(xml, QStringLiteral("name"), marker.name);
    if (!marker.comment.isEmpty()) writeText(xml, QStringLiteral("comment"), marker.comment);
    xml.writeTextElement(QStringLiteral("in"), QString::number(marker.in));
    xml.writeTextElement(QStringLiteral("out"), QString::number(marker.out));
    xml.writeEndElement();
  }
  xml.writeEndElement();  // sequence
  xml.writeEndElement();  // xmeml
  xml.writeEndDocument();

  if (unplaced > 0)
    result.warnings << QStringLiteral(
                           "Markers have no place for element names, source names and source timecodes: %1 had "
                           "some, and they were left out.")
                           .arg(KLNotesExport::countOfNotes(unplaced));
  if (dropped) result.warnings << QStringLiteral("Control characters, which XML cannot hold, were left out.");
  // The writer puts its output into data, so nothing may be written through it once the bytes have
  // been moved out.
  result.data = std::move(data);
  return result;
}
