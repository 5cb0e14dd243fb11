#pragma once

// KLEditorNotesEdits: the edits the editing modes and commands make to
// editor notes, each an explicit function of what it is given. None opens an
// undo group or names a step: the caller (KLEditorNotesEditing) does, and the
// change tracker makes each change an undo step. Moves of several notes are
// made in one KLChangeBatch, so lists and tables hear of them once.
//
// Frame counts are those of the notes' own format; an unset in point counts
// as frame 0 where notes are compared.

#include "KLEditorNote.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class KLEditorNotesDocument;

namespace KLEditorNotesEdits {

// The frames from `previous` to `current`: 0 when `current` is unset (an
// emptied timecode moves nothing), `current` counted from frame 0 when
// `previous` is unset.
std::int32_t frameChange(const std::optional<KLTimecode>& previous, const std::optional<KLTimecode>& current);

// Preserve duration: after one end of `note` moved by `frames`, its other end
// moves by as many: the out point when the in point moved
// (`inPointMoved`), the in point otherwise. An unset end stays unset.
void keepDuration(KLEditorNote& note, bool inPointMoved, std::int32_t frames);

// Where a ripple starts when `note`'s program in point (`inPointMoved`) or
// out point was edited: the in point's previous value `previousIn` in the
// first case, the note's in point in the second.
std::optional<KLTimecode> rippleReference(const KLEditorNote& note, bool inPointMoved,
                                          const std::optional<KLTimecode>& previousIn);

// Ripple: every note of `notes` but `edited` whose in point is at or after
// `reference` (a note on the reference frame moves) moves by `frames`, both
// ends; notes that start earlier stay, even where they overlap. Returns the
// notes moved, in list order.
std::vector<KLEditorNotePtr> ripple(const KLEditorNoteList& notes, const KLEditorNote* edited,
                                    const std::optional<KLTimecode>& reference, std::int32_t frames);

// Moves both program points of each of `notes` by `frames` (an unset point
// stays unset). Frame counts wrap on 32-bit overflow, so a move by -frames
// gives back exactly what a move by `frames` changed: a ripple is undone by
// its notes and its frame count alone.
void move(const std::vector<KLEditorNotePtr>& notes, std::int32_t frames);

// Relabel: every timecode of `document` (its notes' program and source
// points and its program start) keeps its digits and takes `format`, so that
// what is shown is what will be saved and read back.
void relabel(KLEditorNotesDocument& document, const KLTimecodeFormat& format);

// A timecode whose digits do not exist in the format a relabel gives it (a
// frame 24 at 24 fps, a label drop-frame counting skips): it becomes the
// nearest one that does.
struct RelabelLoss {
  qsizetype noteIndex = -1;  // in the document's notes; -1 for the program start
  QString key;               // the note's field (KLEditorNote::Keys), or the program start's
  KLTimecode before;
  KLTimecode after;
};

// What relabel(document, format) would change beyond the format, in the
// order of the notes and their fields, the program start first.
std::vector<RelabelLoss> relabelLosses(const KLEditorNotesDocument& document, const KLTimecodeFormat& format);

}  // namespace KLEditorNotesEdits
