#include "KLSubtitleWriter.h"

#include <algorithm>

namespace {

QString escapedForVtt(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return out;
}

// The cue's lines: the element name as a prefix, the description's lines,
// no empty line and no leading spaces (`dropped` is set when any were).
QStringList cueLines(const KLEditorNote& note, bool* dropped) {
  QString text = note.title();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines;
  *dropped = false;
  const QStringList parts = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString trimmed = parts[i].trimmed();
    if (trimmed.isEmpty()) {
      // A line break at the very end, or an empty text, loses nothing.
      if (!(parts.size() == 1 || (i == parts.size() - 1 && parts[i].isEmpty()))) *dropped = true;
      continue;
    }
    if (!parts[i].isEmpty() && parts[i].front().isSpace()) *dropped = true;
    lines << trimmed;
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

QString KLSubtitleWriter::neutralSubRipLine(const QString& line, bool* changed) {
  const QChar joiner(kJoiner);
  QString out;
  out.reserve(line.size() + 8);
  bool digitsOnly = !line.isEmpty();
  for (const QChar c : line) digitsOnly = digitsOnly && c.isDigit();
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    out += c;
    const bool joinAfter = c == QLatin1Char('<') || c == QLatin1Char('{') || (digitsOnly && i == 0) ||
                           (c == QLatin1Char('-') && i > 0 && line[i - 1] == QLatin1Char('-') && i + 1 < line.size() &&
                            line[i + 1] == QLatin1Char('>'));
    if (joinAfter) out += joiner;
  }
  if (changed) *changed = out.size() != line.size();
  return out;
}

KLNotesExportResult KLSubtitleWriter::write(const KLNotesExportInput& input, Kind kind) {
  KLNotesExportResult result;
  const KLEditorNoteList notes = KLNotesExport::timelineOrder(input.notes);
  const KLTimecode& start = input.programStart;
  const QLatin1String end(kind == SubRip ? "\r\n" : "\n");
  QString out;
  if (kind == WebVtt) out += QLatin1String("WEBVTT\n\n");
  QStringList empty, openEnded, droppedSpace, neutralised;
  const std::vector<std::optional<std::int32_t>> later = KLNotesExport::laterInPoints(notes);
  const std::int32_t defaultFrames = KLDocument::framesForSeconds(input.defaultLengthSeconds, start);
  int cue = 0;
  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    const auto in = note.pgmInTC();
    auto outPoint = note.pgmOutTC();
    const QString label = KLNotesExport::noteLabel(i, note);
    if (!in) {
      result.error = QStringLiteral("The %1 has no program in point: a subtitle needs a start.").arg(label);
      return result;
    }
    const qint64 first = KLNotesExport::framesFromStart(start, *in);
    if (first < 0) {
      result.error = QStringLiteral("The %1 starts at %2, before the program start %3: subtitle times count from "
                                    "the program start.")
                         .arg(label, KLNotesExport::timecodeText(*in), KLNotesExport::timecodeText(start));
      return result;
    }
    if (outPoint && outPoint->framesSinceZero() < in->framesSinceZero()) {
      result.error = QStringLiteral("The %1 ends before it starts: its out point %2 comes before its in point %3.")
                         .arg(label, KLNotesExport::timecodeText(*outPoint), KLNotesExport::timecodeText(*in));
      return result;
    }
    bool dropped = false;
    QStringList lines = cueLines(note, &dropped);
    if (lines.isEmpty()) {
      empty << label;
      continue;
    }
    if (!outPoint || outPoint->framesSinceZero() == in->framesSinceZero()) {
      outPoint = in->timecodeByAddingFrames(
          KLNotesExport::openEndedLength(*in, later[static_cast<std::size_t>(i)], defaultFrames));
      openEnded << label;
    }
    const qint64 last = KLNotesExport::framesFromStart(start, *outPoint);
    if (dropped) droppedSpace << label;
    bool changed = false;
    for (QString& line : lines) {
      if (kind == WebVtt) {
        line = escapedForVtt(line);
      } else {
        bool lineChanged = false;
        line = neutralSubRipLine(line, &lineChanged);
        changed = changed || lineChanged;
      }
    }
    if (changed) neutralised << label;
    out += QString::number(++cue) + end;
    out += timeText(millisecondsForFrames(first, start), kind) + QLatin1String(" --> ") +
           timeText(millisecondsForFrames(last, start), kind) + end;
    for (const QString& line : lines) out += line + end;
    out += end;
  }
  const auto listed = [](const QStringList& labels) { return labels.join(QStringLiteral(", ")); };
  if (!empty.isEmpty())
    result.warnings << QStringLiteral("%1 without a description or element name got no subtitle: %2.")
                           .arg(KLNotesExport::countOfNotes(empty.size()), listed(empty));
  if (!openEnded.isEmpty())
    result.warnings << QStringLiteral("%1 without a length (no out point, or the out point on the in point) got a "
                                      "subtitle until the next note starts, at most %2 seconds: %3.")
                           .arg(KLNotesExport::countOfNotes(openEnded.size()))
                           .arg(std::clamp(input.defaultLengthSeconds, KLDocument::kMinNoteLengthSeconds,
                                           KLDocument::kMaxNoteLengthSeconds))
                           .arg(listed(openEnded));
  if (!droppedSpace.isEmpty())
    result.warnings << QStringLiteral("Subtitles cannot hold empty lines or spaces at the start of a line: they were "
                                      "left out of %1: %2.")
                           .arg(KLNotesExport::countOfNotes(droppedSpace.size()), listed(droppedSpace));
  if (!neutralised.isEmpty())
    result.warnings << QStringLiteral("The text of %1 has what subtitle readers take for tags, styles or the start of "
                                      "another subtitle (\"<\", \"{\", \"-->\", a line of digits alone): an "
                                      "invisible joiner (U+200D) keeps it as text: %2.")
                           .arg(KLNotesExport::countOfNotes(neutralised.size()), listed(neutralised));
  result.data = out.toUtf8();
  return result;
}
