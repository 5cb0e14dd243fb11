#pragma once

// KLSubtitleWriter: editor notes as subtitles for review copies, in SubRip
// (.srt) or WebVTT (.vtt).
//
// - One cue per note, in timeline order, numbered from 1, shown from the
//   note's in point to its out point. Times count from the program start, so
//   that they line up with a review copy that starts at the program start.
// - Frames become wall-clock time exactly for the native format: a frame
//   lasts 1/rate second, 1001/(1000 x rate) for the NTSC formats (23.98,
//   29.97 and 59.94, drop-frame or not: drop-frame labels skip numbers, not
//   frames). Times are rounded to the nearest millisecond.
// - The text: the description, with the element name and ": " before it
//   when the note has one. Lines are kept; empty lines are left out (an
//   empty line ends a cue in both formats) and so are spaces at the start of
//   a line (readers drop them), with a warning naming the notes. A note with
//   no text at all gets no cue, and a warning says so.
// - The text stays as the note has it, never read as structure or markup:
//   WebVTT text has "&", "<" and ">" written as &amp; &lt; &gt;. SubRip has
//   no escapes, so a zero-width joiner (U+200D, invisible) goes after every
//   "<" and "{" (which readers take for tags and style overrides), inside
//   every "-->" and after the first digit of a line of digits alone (which
//   readers take for the start of another cue); a warning names the notes.
// - A note without an out point (or with its out point on its in point)
//   lasts until the next note starts, at most defaultLengthSeconds of the
//   input, with a warning naming it.
// - A note without an in point, with its out point before its in point, or
//   starting before the program start cannot be written: the error names it.
// - UTF-8 without a byte-order mark. SubRip: "HH:MM:SS,mmm", lines end with
//   CR LF. WebVTT: the "WEBVTT" header line, "HH:MM:SS.mmm", line feeds.

#include "KLNotesExport.h"

class KLSubtitleWriter {
 public:
  enum Kind { SubRip, WebVtt };

  static KLNotesExportResult write(const KLNotesExportInput& input, Kind kind);

  // Milliseconds from the program start to `frames` frames after it, in the
  // format of `format`.
  static qint64 millisecondsForFrames(qint64 frames, const KLTimecode& format);
  static QString timeText(qint64 milliseconds, Kind kind);
  // A line of SubRip text that no reader takes for markup or structure;
  // `changed` is set when a joiner was added.
  static QString neutralSubRipLine(const QString& line, bool* changed);

  static constexpr char16_t kJoiner = 0x200d;
};
