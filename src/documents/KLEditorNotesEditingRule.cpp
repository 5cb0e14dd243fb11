/*
 * Applies the preserve-duration and ripple modes within a single function, calling the note
 * setters directly. A change passes reactsToChanges(), becomes a frame delta, and that delta is
 * applied first to the note's other end and then to the notes that follow. applying_ stays set
 * across the moves and both hooks, so changes reported back meanwhile are ignored.
 */
#include "KLEditorNotesEditingRule.h"

#include "platform/KLUndoManager.h"

#include <utility>

bool KLEditorNotesEditingRule::reactsToChanges() const {
  const KLUndoManager& undo = document_.undoManager();
  return !applying_ && !undo.isUndoing() && !undo.isRedoing();
}

void KLEditorNotesEditingRule::noteTimecodeChanged(KLEditorNote& note, const QString& key,
                                                   const std::optional<KLTimecode>& previous) {
  KLUndoManager& undo = document_.undoManager();
  if (!reactsToChanges()) return;
  const bool inPoint = key == KLEditorNote::Keys::pgmInTC;
  if (!inPoint && key != KLEditorNote::Keys::pgmOutTC) return;
  applying_ = true;
  const std::optional<KLTimecode> current = inPoint ? note.pgmInTC() : note.pgmOutTC();
  // An emptied point gives a delta of 0, so the setters below write back equal positions.
  const std::int32_t delta = current ? current->framesSinceTimecode(previous) : 0;
  const auto moved = [delta](const std::optional<KLTimecode>& tc) -> std::optional<KLTimecode> {
    if (!tc) return std::nullopt;
    return tc->timecodeByAddingFrames(delta);
  };

  if (preserveDuration_) {
    if (inPoint) {
      note.setPgmOutTC(moved(note.pgmOutTC()));
    } else {
      note.setPgmInTC(moved(note.pgmInTC()));
    }
  }

  if (ripple_) {
    if (movesWillBegin) movesWillBegin();
    // `previous` is used for an in point edit because the note already has the new value: moved
    // from 100 to 120, it must still take along a note at 105.
    const std::optional<KLTimecode> reference = inPoint ? previous : note.pgmInTC();
    const std::int32_t referenceFrames = reference ? reference->framesSinceZero() : 0;
    {
      // Lists and tables hear of the moved notes once, at the end.
      KLChangeBatch batch;
      // A copy: moving notes does not change the list, but a hook may.
      const KLEditorNoteList notes = document_.editorNotes();
      // Two points per note is an upper limit, as the edited note and earlier ones are skipped.
      undo.expectSteps(2 * static_cast<std::size_t>(notes.size()));
      for (const KLEditorNotePtr& other : notes) {
        if (other.get() == &note) continue;
        const std::optional<KLTimecode> otherIn = other->pgmInTC();
        // An unset in point counts as frame 0, so such a note follows only when the reference is
        // at frame 0 or below.
        if ((otherIn ? otherIn->framesSinceZero() : 0) < referenceFrames) continue;
        other->setPgmInTC(moved(otherIn));
        other->setPgmOutTC(moved(other->pgmOutTC()));
      }
    }
    // Called after the block above has closed the batch.
    if (movesDidEnd) movesDidEnd();
    undo.setActionName(QStringLiteral("TC Changes"));
  } else {
    undo.setActionName(QStringLiteral("TC Change"));
  }
  applying_ = false;
}
