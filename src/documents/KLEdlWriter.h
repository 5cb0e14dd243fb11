#pragma once

// KLEdlWriter: editor notes as a CMX 3600 edit decision list whose comments
// editing systems read back as markers.
//
//   TITLE: <program name>
//   FCM: DROP FRAME            (NON-DROP FRAME for the other formats)
//
//   001  A001C002 V     C        <src in> <src out> <rec in> <rec out>
//   * FROM CLIP NAME: <element name>
//   * LOC: <rec in> <colour> <description>
//
// - One event per note, in timeline order, numbered from 001 (from 1000 on,
//   with as many digits as the number has).
// - Reel: the source name in capitals, made ASCII, every character other
//   than A-Z, 0-9 and "_" made "_", cut to 8 characters; "AX" without one.
// - Record in and out: the program timecodes. A note without an out point
//   (or with its out point on its in point) gets an event of one frame, and
//   a warning. A note without an in point, or whose out point comes before
//   its in point, cannot be written: the error names it.
// - Source in and out: the source timecodes when the note has a source in
//   point (the out point, when missing, is the in point plus the event's
//   length); otherwise the record timecodes.
// - "* FROM CLIP NAME:" carries the element name (left out when unset);
//   "* LOC:" the record in point, a locator colour chosen by the element type
//   (the same type always gets the same one of RED, GREEN, BLUE, CYAN,
//   MAGENTA, YELLOW; WHITE without a type) and the description on one line
//   (line breaks made spaces; the element type when there is no description).
// - Text is ASCII (KLNotesExport::asciiText); a warning says when anything
//   was replaced. The title is cut to 70 characters. A comment line longer
//   than 80 characters is broken between words, and the rest continues on
//   comment lines of its own ("* ..."), so no line is longer than 80.
// - Lines end with CR LF.

#include "KLNotesExport.h"

class KLEdlWriter {
 public:
  static constexpr qsizetype kMaxLine = 80;
  static constexpr qsizetype kMaxTitle = 70;

  static KLNotesExportResult write(const KLNotesExportInput& input);

  static QString reelName(const QString& sourceName);
  static QString locatorColour(const QString& elementType);
};
