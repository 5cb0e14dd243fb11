#include "KLSubtitleWriter.h"

namespace {

QString escapedForVtt(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return out;
}

// The cue's lines: the element name as a prefix, the description's lines,
// no empty line.
QStringList cueLines(const KLEditorNote& note) {
  QString text = note.title();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines << trimmed;
  }
  const QString name = note.elementName().simplified();
  if (!name.isEmpty()) {
    if (lines.isEmpty()) {
      lines << name;
    } else {
      lines.first().prepend(name + QLatin1String(": "));
    }
  }
  return lines;
}

}  // namespace

qint64 KLSubtitleWriter::millisecondsForFrames(qint64 frames, const KLTimecode& format) {
  const qint64 rate = format.tcRate();
  const qint64 numerator = frames * (format.ntsc() ? 1001 : 1000);
  // Rounded half away from zero.
  return numerator >= 0 ? (2 * numerator + rate) / (2 * rate) : -((-2 * numerator + rate) / (2 * rate));
}

QString KLSubtitleWriter::timeText(qint64 milliseconds, Kind kind) {
  const qint64 hours = milliseconds / 3600000;
  const qint64 minutes = milliseconds / 60000 % 60;
  const qint64 seconds = milliseconds / 1000 % 60;
  const qint64 millis = milliseconds % 1000;
  return QStringLiteral("%1:%2:%3%4%5")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'))
      .arg(kind == SubRip ? QLatin1Char(',') : QLatin1Char('.'))
      .arg(millis, 3, 10, QLatin1Char('0'));
}

KLNotesExportResult KLSubtitleWriter::write(const KLNotesExportInput& input, Kind kind) {
  KLNotesExportResult result;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  const KLTimecode& start = input.programStart;
  const QLatin1String end(kind == SubRip ? "\r\n" : "\n");
  QString out;
  if (kind == WebVtt) out += QLatin1String("WEBVTT\n\n");
  QStringList empty;
  int cue = 0;
  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    const auto in = note.pgmInTC();
    const auto outPoint = note.pgmOutTC();
    const QString label = KLNotesExport::noteLabel(i, note);
    if (!in || !outPoint) {
      result.error = QStringLiteral("The %1 has no program %2 point: a subtitle needs a start and an end.")
                         .arg(label, in ? QStringLiteral("out") : QStringLiteral("in"));
      return result;
    }
    const qint64 first = KLNotesExport::framesFromStart(start, *in);
    const qint64 last = KLNotesExport::framesFromStart(start, *outPoint);
    if (first < 0) {
      result.error = QStringLiteral("The %1 starts at %2, before the program start %3: subtitle times count from "
                                    "the program start.")
                         .arg(label, KLNotesExport::timecodeText(*in), KLNotesExport::timecodeText(start));
      return result;
    }
    if (last <= first) {
      result.error = QStringLiteral("The %1 has no length: its out point %2 is not after its in point %3.")
                         .arg(label, KLNotesExport::timecodeText(*outPoint), KLNotesExport::timecodeText(*in));
      return result;
    }
    const QStringList lines = cueLines(note);
    if (lines.isEmpty()) {
      empty << label;
      continue;
    }
    out += QString::number(++cue) + end;
    out += timeText(millisecondsForFrames(first, start), kind) + QLatin1String(" --> ") +
           timeText(millisecondsForFrames(last, start), kind) + end;
    for (const QString& line : lines) out += (kind == WebVtt ? escapedForVtt(line) : line) + end;
    out += end;
  }
  if (!empty.isEmpty())
    result.warnings << QStringLiteral("%1 without a description or element name got no subtitle: %2.")
                           .arg(KLNotesExport::countOfNotes(empty.size()), empty.join(QStringLiteral(", ")));
  result.data = out.toUtf8();
  return result;
}
