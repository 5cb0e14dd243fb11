#pragma once

// KLMarkerListWriter: editor notes as the tab-separated marker list editing
// systems import: one marker a line, no header, the cells
//
//   name <TAB> in point <TAB> V1 <TAB> colour <TAB> description <TAB> length
//
// - The first cell is the note's name (the "user" of the marker), the
//   timecode the in point in the native format (";" before the frames when
//   drop-frame), the track always V1, the colour the kind's (lower case, as
//   the EDL's locators choose it), the length in frames. Notes go in
//   timeline order; lines end with a line feed.
// - A note without an out point is written one frame long, with a warning:
//   a marker list has no markers without a length. Tabs and line breaks in
//   texts become spaces (they would break the line), with a warning. Kinds
//   are only colours there, and source names and timecodes have no place: a
//   warning counts the notes that had them.
// - A note without an in point or whose out point comes before its in
//   point cannot be written: the error names it.

#include "KLNotesExport.h"

class KLMarkerListWriter {
 public:
  static KLNotesExportResult write(const KLNotesExportInput& input);
};
