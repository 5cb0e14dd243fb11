#pragma once

// KLXmemlWriter: editor notes as Final Cut Pro 7 XML (xmeml version 5): one
// sequence with one marker per note, which editing systems that read the
// format import as sequence markers and this application imports back as
// notes (KLEditorNotesImporter with markers on).
//
// - The sequence: the program name, the native format as its rate (timebase
//   24, 25, 30, 50 or 60 and NTSC TRUE or FALSE) and its timecode (the
//   program start as text and as a frame count, display format DF or NDF),
//   a duration reaching the end of the last note, and one empty video track.
// - A marker per note, in timeline order: name the element type, comment the
//   description (left out when empty; line breaks kept), in and out as frame
//   counts from the program start; out -1 for a note without an out point.
// - A note without an in point, one that starts before the program start or
//   whose out point comes before its in point cannot be written: the error
//   names it. Markers have no place for element names, source names and
//   source timecodes: a warning says how many notes had them.
// - Control characters that XML 1.0 cannot hold are left out, with a warning.
//   UTF-8, a line feed after every line.

#include "KLNotesExport.h"

class KLXmemlWriter {
 public:
  static KLNotesExportResult write(const KLNotesExportInput& input);
};
