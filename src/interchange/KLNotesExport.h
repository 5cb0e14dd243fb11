#pragma once

// The exports of editor notes to other tools: what every writer takes, what
// it gives back, and the rules they share.
//
// - A writer takes the program name, the program start (its format is the
//   native format of every timecode of the document) and the notes, in any
//   order, and writes them in timeline order: by program in point, then by
//   duration, as the list of all notes is ordered.
// - It gives the file's bytes, or an error that names the first note it
//   cannot express ("note 3 (Replace sky)": its place in timeline order and
//   its text) and what the format needs. Warnings say what was written
//   otherwise than the notes hold: text made ASCII, a length given to a note
//   without an out point, fields the format has no place for.
// - Program timecodes are counted from the program start: a note that starts
//   before it cannot be expressed by the formats that count from the start.
//
// Formats, by the name the command line uses:
//   "edl"  CMX 3600 edit decision list (KLEdlWriter)
//   "edl-markers"  the same EDL with one event per note and marker comments
//          ("text |C:ResolveColorBlue |M:name |D:24") (KLEdlWriter)
//   "xml"  Final Cut Pro 7 XML, version 5, with sequence markers (KLXmemlWriter)
//   "fcpxml"  Final Cut Pro X XML markers (KLFcpxmlWriter)
//   "otio" OpenTimelineIO JSON markers (KLOtioWriter)
//   "markers"  the tab-separated marker list of editing systems (KLMarkerListWriter)
//   "srt"  SubRip subtitles, "vtt" WebVTT subtitles (KLSubtitleWriter)

#include "documents/KLEditorNote.h"
#include "documents/KLEditorNotesDocument.h"
#include "platform/KLError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct KLNotesExportInput {
  QString programName;
  KLTimecode programStart;
  KLEditorNoteList notes;
  // How long a note without an out point lasts where a format needs a length
  // (subtitles): until the next note starts, at most this long.
  double defaultLengthSeconds = KLDocument::kDefaultNoteLengthSeconds;
};

struct KLNotesExportResult {
  QByteArray data;
  QString error;  // empty on success
  QStringList warnings;
  bool ok() const { return error.isEmpty(); }
};

enum class KLNotesExportFormat { Edl, MarkerEdl, FinalCutXml, FinalCutXXml, Otio, MarkerList, SubRip, WebVtt };

namespace KLNotesExport {

const QList<KLNotesExportFormat>& allFormats();
// "edl", "edl-markers", "xml", "fcpxml", "otio", "markers", "srt", "vtt".
QString formatName(KLNotesExportFormat format);
std::optional<KLNotesExportFormat> formatNamed(QStringView name);
// The file extension, without a dot, and the title a menu or panel shows.
QString fileExtension(KLNotesExportFormat format);
QString formatTitle(KLNotesExportFormat format);

KLNotesExportResult write(KLNotesExportFormat format, const KLNotesExportInput& input);

// What a writer takes of `document`: its name, its program start, the
// default note length setting, and `notes`, the rows to export (all the
// notes, the ones a window shows or the ones selected).
KLNotesExportInput inputFor(const KLEditorNotesDocument& document, KLEditorNoteList notes);
// Writes `input` in `format` to `path`, atomically. False with the error
// (domain kErrorDomain) when the format cannot express a note or the file
// cannot be written (nothing is written then); `warnings` gets what the
// writer says it wrote otherwise than the notes hold.
bool writeFile(const QString& path, KLNotesExportFormat format, const KLNotesExportInput& input, KLError* error,
               QStringList* warnings = nullptr);
inline const QString kErrorDomain = QStringLiteral("KLNotesExportErrorDomain");

// A note placed on the program: frames from the program start to its in
// point and to its out point (none without one).
struct PlacedNote {
  const KLEditorNote* note = nullptr;
  qsizetype index = 0;  // in timeline order
  qint64 in = 0;
  std::optional<qint64> out;
};
// `ordered` (in timeline order) placed from `start`; nothing with `error`
// naming the first note that has no in point, starts before the program
// start or ends before it starts. `what` names the format's item ("a
// marker") in the error.
std::optional<std::vector<PlacedNote>> placedNotes(const KLEditorNoteList& ordered, const KLTimecode& start,
                                                   const QString& what, QString* error);
// The text without the characters XML 1.0 cannot hold; `dropped` is set
// when any was left out.
QString xmlText(const QString& text, bool& dropped);
// A warning for the notes of `labels`: "%1" in the sentence is the count
// ("3 notes"), "%2" the list of labels, at most six of them.
QString notesWarning(const QString& sentence, const QStringList& labels);

// The notes in timeline order.
KLEditorNoteList timelineOrder(const KLEditorNoteList& notes);
// How errors and warnings name a note: its place (from 1) and its text.
QString noteLabel(qsizetype index, const KLEditorNote& note);
// A timecode's text, ";" before the frames when drop-frame.
QString timecodeText(const KLTimecode& tc);
// "1 note", "3 notes".
QString countOfNotes(qsizetype count);
// Frames from the program start to `tc`.
qint64 framesFromStart(const KLTimecode& start, const KLTimecode& tc);
// For each note of `ordered` (in timeline order), the frame count of the in
// point of the first note that starts later; nothing for the last ones.
std::vector<std::optional<std::int32_t>> laterInPoints(const KLEditorNoteList& ordered);
// The length a note without one is given where a format needs one: up to
// `laterIn`, the next note's start, and at most `defaultFrames`.
std::int32_t openEndedLength(const KLTimecode& in, std::optional<std::int32_t> laterIn, std::int32_t defaultFrames);

// Text for readers that take ASCII only: accents dropped (é gives e), the
// usual typographic marks made plain (dashes, quotes, ellipsis, spaces), any
// other character outside ASCII and every control character but the line
// feed made "?". `changed` is set when anything was replaced.
QString asciiText(const QString& text, bool* changed = nullptr);

}  // namespace KLNotesExport
