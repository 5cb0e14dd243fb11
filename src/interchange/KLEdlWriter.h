#pragma once

// KLEdlWriter: editor notes as a CMX 3600 edit decision list whose locator
// comments editing systems read back as markers.
//
//   TITLE: <program name>
//   FCM: DROP FRAME            (NON-DROP FRAME for the other formats)
//
//   001  A001C003 V     C        <src in> <src out> <rec in> <rec out>
//   * FROM CLIP NAME: <element name>
//   * SOURCE FILE: <source name>
//   * LOC: <rec in> <colour> <description>
//
// The events of one list must not overlap (strict readers refuse the file),
// while review notes often do. So the events tile the program and the notes
// are their locators:
// - Notes go in timeline order. The notes that start on the same frame share
//   one event, which starts there; it ends at the latest out point among them
//   (one frame after the in point for a note without a length, with a
//   warning), or where the next event starts, whichever comes first. A note
//   cut short that way is named in a warning; its locator, which is the
//   note, is exact either way.
// - The event takes its reel, clip name, source name and source in point from
//   the first of its notes (shortest first); a note that shares the event and
//   has source details of its own is named in a warning.
// - Every note is one "* LOC:" line at its program in point, whatever its
//   length: the timecode always with colons (the FCM line says whether it
//   counts drop-frame labels, and readers' locator patterns take colons
//   only), a colour chosen by the element type (the same type always gets
//   the same one of RED, GREEN, BLUE, CYAN, MAGENTA, YELLOW; WHITE without a
//   type), and the description on one line (line breaks made spaces; the
//   name, else the element type, when there is no description). Comments are never broken
//   over lines: a continuation would be read as a comment of its own.
// - Events are numbered 001 to 999 and start again at 001 after 999, as
//   editing systems number long lists, with a warning; the columns stay.
// - Reel: the source name in capitals, made ASCII, every character other
//   than A-Z, 0-9 and "_" made "_", cut to 8 characters; "AX" without one.
//   Two source names that would share a reel get different ones (the later
//   one ends in "_2", "_3", ...). The full source name follows as
//   "* SOURCE FILE:"; a warning names the sources whose reels were shortened.
// - Source in and out: the source in point when the first note has one,
//   otherwise the record in point; the source out is always the source in
//   plus the event's length (a cut whose two lengths differ is refused by
//   readers), with a warning for notes whose own source out said otherwise.
// - A note without an in point, whose out point comes before its in point,
//   or whose timecodes lie outside one day (00:00:00:00 to the last frame of
//   23:59:59) cannot be written: the error names it.
// - Text is ASCII (KLNotesExport::asciiText); a warning says when anything
//   was replaced. The title is cut to 70 characters, with a warning.
// - Lines end with CR LF. The writer is linear in the notes and their text.

#include "KLNotesExport.h"

class KLEdlWriter {
 public:
  static constexpr qsizetype kMaxTitle = 70;
  static constexpr qsizetype kMaxReel = 8;
  static constexpr int kMaxEventNumber = 999;

  static KLNotesExportResult write(const KLNotesExportInput& input);
  // The marker style: one event of one frame per note, in timeline order,
  // at the note's in point (reel AX, the source timecodes the record's),
  // followed by the comment "description |C:ResolveColorBlue |M:name |D:n":
  // the colour the kind's, the name, and the note's length in frames (one
  // frame for a note without an out point, with a warning). Same-frame
  // notes are events of their own. Source names and timecodes have no place
  // (a warning counts them); refusals, ASCII text and numbering as write().
  static KLNotesExportResult writeMarkerComments(const KLNotesExportInput& input);

  static QString reelName(const QString& sourceName);
  static QString locatorColour(const QString& elementType);
  // The marker comments' colour of a kind: the locator colour's name as
  // editing systems write it ("ResolveColorRed").
  static QString markerColour(const QString& elementType);
};
