#pragma once

// KLMarkerListReader: notes from tables of markers, three kinds:
//
// - MarkerList: the tab-separated marker list editing systems export, one
//   marker a line and no header: user, timecode, track, colour, comment,
//   duration (frames; 0 or none: no out point). The comment is the
//   description, the user the name. Tracks and colours are not kept: a
//   warning names them.
// - MarkerTable: a table with a header line, cells separated by commas (CSV)
//   or tabs, quoted as CSV quotes them. The columns are found by name,
//   whatever their order and case: "Marker Name" (or "Name") the name,
//   "Description" ("Comment", "Notes") the description, "In" ("Start") and
//   "Out" ("End") the program points, "Duration" the length when there is no
//   out, "Marker Type" ("Type", "Kind") the kind. Other columns are named in
//   a warning. An "In" column is required.
// - NotesText: this system's own tab-delimited text, read by its header
//   ("#", "Pgm TC In", "Pgm TC Out", "Duration", "Kind", "Name",
//   "Description", "Source Name", "Src TC In", "Src TC Out"), plain or with
//   the spreadsheet quoting. An out point written as the last frame is
//   known from the duration beside it (one frame longer than out minus in)
//   and read back as the frame after it.
//
// Timecodes read in the given format ("01:00:00:00", ";" or "." before the
// frames); a duration is a timecode or a number of frames. Times carry no
// rate: the user gives it. Refused with the line: a timecode that does not
// read in the format, a row whose cells do not match the header (in plain
// text, a description holding a tab or a line break breaks its row: the
// error says to export with the spreadsheet option), a quote left open,
// more than KLNotesImport::kMaxNotes rows.

#include "KLImportedProgram.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace KLMarkerListReader {

enum class Kind { Unknown, MarkerList, MarkerTable, NotesText };

// The kind of a table from its first line.
Kind kindOf(const QString& firstLine);

std::optional<KLImportedProgram> read(const QByteArray& data, Kind kind, const KLTimecode& programStart,
                                      QString* error);

}  // namespace KLMarkerListReader
