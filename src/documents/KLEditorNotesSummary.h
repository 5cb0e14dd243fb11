#pragma once

// KLEditorNotesSummary: the line under a notes table.
//
// - text(): "Showing S of T notes. " followed, when any note is shown, by
//   "Net duration for N selected:" (a selection) or "Net duration for all
//   shown:".
// - netDuration(notes, format): the notes' converted durations added up as
//   frame counts, in 32 bits as frame counts are (the sum wraps as they do),
//   as a timecode in `format`; a note without a duration adds nothing.
// - netDurationText(): "HH:MM:SS:FF (format)".

#include "KLEditorNote.h"

#include <QString>

struct KLEditorNotesSummary {
  qsizetype shown = 0;
  qsizetype total = 0;
  qsizetype selected = 0;

  QString text() const;
  bool showsNetDuration() const { return shown > 0; }

  static KLTimecode netDuration(const KLObjectList& notes, const KLTimecodeFormat& format);
  static QString netDurationText(const KLTimecode& net);
};
