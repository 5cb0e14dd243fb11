/*
 * Does the timecode arithmetic behind the editing modes and the format change, keeping no state
 * between calls. A mode edit goes through frameChange(), keepDuration() and rippleReference() to
 * ripple(), which selects the notes and passes them to move(); undoing a ripple calls move() again
 * with the opposite count. relabel() and relabelLosses() convert with the same call, so the
 * reported losses match what the relabel does to those timecodes.
 */
#include "KLEditorNotesEdits.h"

#include "KLEditorNotesDocument.h"

#include <algorithm>

namespace KLEditorNotesEdits {

namespace {

std::optional<KLTimecode> moved(const std::optional<KLTimecode>& tc, std::int32_t frames) {
  if (!tc) return std::nullopt;
  return tc->timecodeByAddingFrames(frames);
}

// Keeping the digits changes the frame count: 00:00:10:00 is frame 240 at 24 fps and frame 250 at
// 25 fps.
std::optional<KLTimecode> inFormat(const std::optional<KLTimecode>& tc, const KLTimecodeFormat& format) {
  if (!tc) return std::nullopt;
  return tc->withDigitsInFormat(format);
}

}  // namespace

// With the previous point at frame 100, a new one at 90 gives -10, which moves notes earlier.
std::int32_t frameChange(const std::optional<KLTimecode>& previous, const std::optional<KLTimecode>& current) {
  return current ? current->framesSinceTimecode(previous) : 0;
}

void keepDuration(KLEditorNote& note, bool inPointMoved, std::int32_t frames) {
  if (inPointMoved) {
    note.setPgmOutTC(moved(note.pgmOutTC(), frames));
  } else {
    note.setPgmInTC(moved(note.pgmInTC(), frames));
  }
}

// Must be asked after the edit and any keepDuration(), as the out point case reads the note's
// present in point.
std::optional<KLTimecode> rippleReference(const KLEditorNote& note, bool inPointMoved,
                                          const std::optional<KLTimecode>& previousIn) {
  return inPointMoved ? previousIn : note.pgmInTC();
}

// With a reference of 100 and `frames` of 10, in points at 90, 100 and 250 end up at 90, 110 and
// 260. The edited note is recognised by its address, so equal timecodes in another note do not
// exempt that one.
std::vector<KLEditorNotePtr> ripple(const KLEditorNoteList& notes, const KLEditorNote* edited,
                                    const std::optional<KLTimecode>& reference, std::int32_t frames) {
  // An unset reference starts the ripple at frame 0, which takes in other notes with an unset in
  // point too; of those, just the out point can move.
  const std::int32_t referenceFrame = reference ? reference->framesSinceZero() : 0;
  const auto follows = [&](const KLEditorNotePtr& other) {
    if (other.get() == edited) return false;
    const std::optional<KLTimecode> otherIn = other->pgmInTC();
    return (otherIn ? otherIn->framesSinceZero() : 0) >= referenceFrame;
  };
  // Counted first, so that the list is made to measure: an undo step keeps it.
  std::vector<KLEditorNotePtr> following;
  following.reserve(static_cast<std::size_t>(std::count_if(notes.begin(), notes.end(), follows)));
  for (const KLEditorNotePtr& other : notes)
    if (follows(other)) following.push_back(other);
  move(following, frames);
  return following;
}

// The batch lasts until the function returns, so it covers both ends of the notes given.
void move(const std::vector<KLEditorNotePtr>& notes, std::int32_t frames) {
  KLChangeBatch batch;
  for (const KLEditorNotePtr& note : notes) {
    note->setPgmInTC(moved(note->pgmInTC(), frames));
    note->setPgmOutTC(moved(note->pgmOutTC(), frames));
  }
}

// The document's own two timecodes are set last but before the batch closes. An unset point or
// movie start stays unset.
void relabel(KLEditorNotesDocument& document, const KLTimecodeFormat& format) {
  // The program start changes within the notes' batch: lists hear of the
  // notes once the start agrees with them again.
  KLChangeBatch batch;
  for (const KLEditorNotePtr& note : document.editorNotes()) {
    note->setPgmInTC(inFormat(note->pgmInTC(), format));
    note->setPgmOutTC(inFormat(note->pgmOutTC(), format));
    note->setSourceInTC(inFormat(note->sourceInTC(), format));
    note->setSourceOutTC(inFormat(note->sourceOutTC(), format));
  }
  document.setProgramStartTC(document.programStartTC().withDigitsInFormat(format));
  document.setReviewMovieStartTC(inFormat(document.reviewMovieStartTC(), format));
}

// A dry run that leaves the document as it is. Digits are compared instead of frame counts,
// because the count can differ between formats even where nothing shown is lost.
std::vector<RelabelLoss> relabelLosses(const KLEditorNotesDocument& document, const KLTimecodeFormat& format) {
  std::vector<RelabelLoss> losses;
  const auto check = [&](qsizetype index, const QString& key, const std::optional<KLTimecode>& tc) {
    if (!tc) return;
    const KLTimecode after = tc->withDigitsInFormat(format);
    const KLTimecode::Components a = tc->components();
    const KLTimecode::Components b = after.components();
    // From 25 to 24 fps, 00:00:01:24 is listed since no frame 24 exists there, while 00:00:01:10
    // keeps its digits and is not.
    if (a.hour != b.hour || a.minute != b.minute || a.second != b.second || a.frame != b.frame)
      losses.push_back({index, key, *tc, after});
  };
  check(-1, KLEditorNotesDocument::Keys::programStartTC, document.programStartTC());
  const KLEditorNoteList& notes = document.editorNotes();
  for (qsizetype i = 0; i < notes.size(); ++i) {
    const KLEditorNote& note = *notes[i];
    check(i, KLEditorNote::Keys::pgmInTC, note.pgmInTC());
    check(i, KLEditorNote::Keys::pgmOutTC, note.pgmOutTC());
    check(i, KLEditorNote::Keys::sourceInTC, note.sourceInTC());
    check(i, KLEditorNote::Keys::sourceOutTC, note.sourceOutTC());
  }
  return losses;
}

}  // namespace KLEditorNotesEdits
