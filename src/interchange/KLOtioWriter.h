#pragma once

// KLOtioWriter: editor notes as an OpenTimelineIO timeline (.otio JSON,
// the schema versions OpenTimelineIO 0.15 reads and later ones still do).
//
// - The timeline: the program name, a global start time of the program
//   start's frame count at the native rate (24000/1001 for 23.98, 30000/1001
//   for 29.97...), and one video track holding a gap as long as the notes
//   reach, so that tools show a timeline of the program's length. Whether
//   the labels drop, which the rate does not say, is kept in the timeline's
//   "kinoloom" metadata ("drop_frame").
// - One marker per note on the timeline's stack, in timeline order, at
//   frames from the program start, lasting the note's length (0 for a note
//   without an out point). Its name is the description (else the name, else
//   the kind), its colour the kind's (as the EDL's locators), and the note
//   itself is kept whole under the marker's "kinoloom" metadata (kind, name,
//   description, source name and timecodes), which this application reads
//   back: nothing is lost.
// - A note without an in point, one that starts before the program start
//   or ends before it starts cannot be written: the error names it.

#include "KLNotesExport.h"

class KLOtioWriter {
 public:
  static KLNotesExportResult write(const KLNotesExportInput& input);
};
