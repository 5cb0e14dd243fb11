#include "KLNotesExport.h"

#include "KLEdlWriter.h"
#include "KLFcpxmlWriter.h"
#include "KLMarkerListWriter.h"
#include "KLOtioWriter.h"
#include "documents/KLEditorNotesDocument.h"
#include "KLSubtitleWriter.h"
#include "KLXmemlWriter.h"

#include <algorithm>
#include <cmath>

namespace KLNotesExport {

const QList<KLNotesExportFormat>& allFormats() {
  static const QList<KLNotesExportFormat> formats{
      KLNotesExportFormat::Edl,        KLNotesExportFormat::MarkerEdl, KLNotesExportFormat::FinalCutXml,
      KLNotesExportFormat::FinalCutXXml, KLNotesExportFormat::Otio,    KLNotesExportFormat::MarkerList,
      KLNotesExportFormat::SubRip,     KLNotesExportFormat::WebVtt};
  return formats;
}

QString formatName(KLNotesExportFormat format) {
  switch (format) {
    case KLNotesExportFormat::Edl:
      return QStringLiteral("edl");
    case KLNotesExportFormat::MarkerEdl:
      return QStringLiteral("edl-markers");
    case KLNotesExportFormat::FinalCutXml:
      return QStringLiteral("xml");
    case KLNotesExportFormat::FinalCutXXml:
      return QStringLiteral("fcpxml");
    case KLNotesExportFormat::Otio:
      return QStringLiteral("otio");
    case KLNotesExportFormat::MarkerList:
      return QStringLiteral("markers");
    case KLNotesExportFormat::SubRip:
      return QStringLiteral("srt");
    case KLNotesExportFormat::WebVtt:
      return QStringLiteral("vtt");
  }
  return {};
}

std::optional<KLNotesExportFormat> formatNamed(QStringView name) {
  for (const KLNotesExportFormat format : allFormats())
    if (name.compare(formatName(format), Qt::CaseInsensitive) == 0) return format;
  return std::nullopt;
}

QString fileExtension(KLNotesExportFormat format) {
  switch (format) {
    case KLNotesExportFormat::MarkerEdl:
      return QStringLiteral("edl");
    case KLNotesExportFormat::MarkerList:
      return QStringLiteral("txt");
    default:
      return formatName(format);
  }
}

QString formatTitle(KLNotesExportFormat format) {
  switch (format) {
    case KLNotesExportFormat::Edl:
      return QStringLiteral("EDL (CMX 3600)");
    case KLNotesExportFormat::MarkerEdl:
      return QStringLiteral("EDL with Marker Comments (CMX 3600)");
    case KLNotesExportFormat::FinalCutXml:
      return QStringLiteral("Final Cut Pro XML Markers");
    case KLNotesExportFormat::FinalCutXXml:
      return QStringLiteral("Final Cut Pro X XML Markers");
    case KLNotesExportFormat::Otio:
      return QStringLiteral("OpenTimelineIO (.otio)");
    case KLNotesExportFormat::MarkerList:
      return QStringLiteral("Marker List (Tab-Separated)");
    case KLNotesExportFormat::SubRip:
      return QStringLiteral("SubRip Subtitles (.srt)");
    case KLNotesExportFormat::WebVtt:
      return QStringLiteral("WebVTT Subtitles (.vtt)");
  }
  return {};
}

KLNotesExportResult write(KLNotesExportFormat format, const KLNotesExportInput& input) {
  switch (format) {
    case KLNotesExportFormat::Edl:
      return KLEdlWriter::write(input);
    case KLNotesExportFormat::MarkerEdl:
      return KLEdlWriter::writeMarkerComments(input);
    case KLNotesExportFormat::FinalCutXml:
      return KLXmemlWriter::write(input);
    case KLNotesExportFormat::FinalCutXXml:
      return KLFcpxmlWriter::write(input);
    case KLNotesExportFormat::Otio:
      return KLOtioWriter::write(input);
    case KLNotesExportFormat::MarkerList:
      return KLMarkerListWriter::write(input);
    case KLNotesExportFormat::SubRip:
      return KLSubtitleWriter::write(input, KLSubtitleWriter::SubRip);
    case KLNotesExportFormat::WebVtt:
      return KLSubtitleWriter::write(input, KLSubtitleWriter::WebVtt);
  }
  return {};
}

KLNotesExportInput inputFor(const KLEditorNotesDocument& document, KLEditorNoteList notes) {
  return KLNotesExportInput{document.programName(), document.programStartTC(), std::move(notes),
                            KLDocument::defaultNoteLengthSeconds()};
}

bool writeFile(const QString& path, KLNotesExportFormat format, const KLNotesExportInput& input, KLError* error,
               QStringList* warnings) {
  const KLNotesExportResult result = write(format, input);
  if (warnings) *warnings = result.warnings;
  if (!result.ok()) {
    if (error)
      *error = KLError{kErrorDomain, 1, QObject::tr("The notes could not be exported as %1.").arg(formatTitle(format)),
                       result.error};
    return false;
  }
  return KLDocument::writeFileAtomically(path, result.data, error);
}

std::optional<std::vector<PlacedNote>> placedNotes(const KLEditorNoteList& ordered, const KLTimecode& start,
                                                   const QString& what, QString* error) {
  std::vector<PlacedNote> placed;
  placed.reserve(std::size_t(ordered.size()));
  for (qsizetype i = 0; i < ordered.size(); ++i) {
    const KLEditorNote& note = *ordered[i];
    const auto in = note.pgmInTC();
    if (!in) {
      *error = QStringLiteral("The %1 has no program in point: %2 needs one.").arg(noteLabel(i, note), what);
      return std::nullopt;
    }
    PlacedNote entry{&note, i, framesFromStart(start, *in), std::nullopt};
    if (entry.in < 0) {
      *error = QStringLiteral("The %1 starts at %2, before the program start %3: %4 counts from the program start.")
                   .arg(noteLabel(i, note), timecodeText(*in), timecodeText(start), what);
      return std::nullopt;
    }
    if (const auto out = note.pgmOutTC()) {
      entry.out = framesFromStart(start, *out);
      if (*entry.out < entry.in) {
        *error = QStringLiteral("The %1 ends before it starts: its out point %2 comes before its in point %3.")
                     .arg(noteLabel(i, note), timecodeText(*out), timecodeText(*in));
        return std::nullopt;
      }
    }
    placed.push_back(entry);
  }
  return placed;
}

QString xmlText(const QString& text, bool& dropped) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || c.isSurrogate() || u == 0xfffe || u == 0xffff) {
      dropped = true;
      continue;
    }
    out += c;
  }
  return out;
}

QString notesWarning(const QString& sentence, const QStringList& labels) {
  constexpr qsizetype kListed = 6;
  QStringList listed = labels.mid(0, kListed);
  if (labels.size() > kListed) listed << QStringLiteral("and %1 more").arg(labels.size() - kListed);
  return sentence.arg(countOfNotes(labels.size()), listed.join(QStringLiteral(", ")));
}

KLEditorNoteList timelineOrder(const KLEditorNoteList& notes) {
  KLEditorNoteList ordered = notes;
  const KLSortDescriptors& order = KLEditorNotesDocument::allNotesOrder();
  std::stable_sort(ordered.begin(), ordered.end(), [&order](const KLEditorNotePtr& a, const KLEditorNotePtr& b) {
    return KLCompareObjects(order, *a, *b) < 0;
  });
  return ordered;
}

QString noteLabel(qsizetype index, const KLEditorNote& note) {
  QString text = note.title().simplified();
  if (text.isEmpty()) text = note.elementName().simplified();
  if (text.isEmpty()) text = note.elementType().simplified();
  if (text.size() > 40) text = text.left(39) + QChar(0x2026);
  return text.isEmpty() ? QStringLiteral("note %1").arg(index + 1)
                        : QStringLiteral("note %1 (%2)").arg(index + 1).arg(text);
}

QString timecodeText(const KLTimecode& tc) { return QString::fromStdString(tc.stringValue()); }

QString countOfNotes(qsizetype count) {
  return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

qint64 framesFromStart(const KLTimecode& start, const KLTimecode& tc) {
  return qint64(tc.framesSinceZero()) - qint64(start.framesSinceZero());
}

std::vector<std::optional<std::int32_t>> laterInPoints(const KLEditorNoteList& ordered) {
  std::vector<std::optional<std::int32_t>> later(static_cast<std::size_t>(ordered.size()));
  std::optional<std::int32_t> next;     // the first in point after the current run of equal ones
  std::optional<std::int32_t> current;  // the in point of that run
  for (qsizetype i = ordered.size() - 1; i >= 0; --i) {
    const auto in = ordered[i]->pgmInTC();
    const std::optional<std::int32_t> frames = in ? std::optional(in->framesSinceZero()) : std::nullopt;
    if (frames != current) {
      next = current;
      current = frames;
    }
    later[static_cast<std::size_t>(i)] = next;
  }
  return later;
}

std::int32_t openEndedLength(const KLTimecode& in, std::optional<std::int32_t> laterIn, std::int32_t defaultFrames) {
  if (!laterIn || *laterIn <= in.framesSinceZero()) return defaultFrames;
  return static_cast<std::int32_t>(std::min<qint64>(defaultFrames, qint64(*laterIn) - in.framesSinceZero()));
}

QString asciiText(const QString& text, bool* changed) {
  bool replaced = false;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                           ? QChar::surrogateToUcs4(text[i], text[i + 1])
                           : char32_t(text[i].unicode());
    if (c > 0xffff) ++i;
    if (c == '\n' || (c >= 0x20 && c < 0x7f)) {
      out += QChar(char16_t(c));
      continue;
    }
    replaced = true;
    switch (c) {
      case '\t':
      case '\r':
      case 0x00a0:
      case 0x2002:
      case 0x2003:
      case 0x2007:
      case 0x2009:
      case 0x202f:
        out += QLatin1Char(' ');
        continue;
      case 0x2010:
      case 0x2011:
      case 0x2012:
      case 0x2013:
      case 0x2014:
      case 0x2212:
        out += QLatin1Char('-');
        continue;
      case 0x2018:
      case 0x2019:
      case 0x201a:
      case 0x2032:
        out += QLatin1Char('\'');
        continue;
      case 0x201c:
      case 0x201d:
      case 0x201e:
      case 0x2033:
      case 0x00ab:
      case 0x00bb:
        out += QLatin1Char('"');
        continue;
      case 0x2026:
        out += QLatin1String("...");
        continue;
      case 0x00df:
        out += QLatin1String("ss");
        continue;
      case 0x00e6:
        out += QLatin1String("ae");
        continue;
      case 0x00c6:
        out += QLatin1String("AE");
        continue;
      case 0x0153:
        out += QLatin1String("oe");
        continue;
      case 0x0152:
        out += QLatin1String("OE");
        continue;
      case 0x00f8:
        out += QLatin1Char('o');
        continue;
      case 0x00d8:
        out += QLatin1Char('O');
        continue;
      default:
        break;
    }
    // A letter with marks: its base letter, when that is ASCII.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString base;
    for (const QChar part : decomposed)
      if (part.unicode() >= 0x20 && part.unicode() < 0x7f) base += part;
    out += base.isEmpty() ? QStringLiteral("?") : base;
  }
  if (changed) *changed = replaced;
  return out;
}

}  // namespace KLNotesExport
