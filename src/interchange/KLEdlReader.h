#pragma once

// KLEdlReader: the notes of a CMX 3600 edit decision list: its locators and
// its marker comments. The events themselves are the cuts of the program,
// not notes: an EDL without either gives no notes.
//
// - "TITLE:" gives the program name. "FCM: DROP FRAME" makes the format
//   drop-frame (29.97 DF, or 59.94 DF when 59.94 was given), "FCM:
//   NON-DROP FRAME" non-drop at the given rate; the EDL carries no rate, so
//   the given format says it (23.98 or 24, 25, 29.97...). The first FCM
//   line counts; a later one that says otherwise is named in a warning.
//   Without one, record timecodes written with ";" say drop-frame.
// - The program starts at the start given, or, when notes come before it,
//   at the hour of the first note (with a warning): record timecodes are
//   the program's own.
// - Locators, "* LOC: 01:00:05:12 RED text" (the colour may be left out):
//   each one a note at its timecode, the text its description. The one
//   locator on its event's first frame takes the event: its record out as
//   the note's out point, its clip name ("* FROM CLIP NAME:") as the name,
//   its source ("* SOURCE FILE:", else the reel) and source in and out.
//   Other locators have no length: an EDL gives them none. A locator that
//   falls within its event's source range but not its record range was
//   written in source time (as some tools write them): it is moved to the
//   same distance from the record in point.
// - Marker comments, "text |C:ResolveColorBlue |M:name |D:24" (with or
//   without the "*"): a note at the event's record in, lasting D frames,
//   the text its description, M its name.
// - Colours are not kept (the notes have kinds, not colours): a warning
//   says so. Lines that are neither events nor comments (M2, SPLIT, audio
//   notes) are passed over.
// - Refused, with the line: an event line whose timecodes do not read in
//   the format, a locator without a timecode, a marker duration that is not
//   a whole number, more than kMaxNotes notes.

#include "KLImportedProgram.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace KLEdlReader {

std::optional<KLImportedProgram> read(const QByteArray& data, const KLTimecode& programStart, QString* error);
// Whether a text looks like an EDL: a TITLE or FCM line, or an event line,
// among its first lines.
bool looksLike(const QString& head);

}  // namespace KLEdlReader
