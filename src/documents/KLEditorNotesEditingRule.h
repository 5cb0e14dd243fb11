#pragma once

// KLEditorNotesEditingRule: what an edit of a note's program in or out point
// does to the other notes, in the two editing modes.
//
// noteTimecodeChanged(note, key, previous) is given each change of a note's
// "pgmInTC" or "pgmOutTC" that a user made (not one made while undoing or
// redoing, nor one the rule itself makes). With the change of d frames:
// - preserve duration: the note's other end moves by d too;
// - ripple: every other note whose in point is at or after the reference
//   point moves by d, both ends; the reference point is the in point's
//   previous value when the in point was edited, the note's in point
//   otherwise. Every note of the document counts, whatever a window shows;
//   notes that start earlier stay, even when they overlap.
// The moves are changes like any other: whoever tracks the document's
// changes makes them undoable, in the same undo group as the edit. The rule
// names that group "TC Changes" when ripple is on and "TC Change" otherwise.
//
// The moves are made in one KLChangeBatch, so lists and tables that watch
// the notes hear of them once, at the end. movesWillBegin and movesDidEnd
// are called around them for whoever needs to know.

#include "KLEditorNotesDocument.h"

#include <functional>
#include <optional>

class KLEditorNotesEditingRule {
 public:
  explicit KLEditorNotesEditingRule(KLEditorNotesDocument& document) : document_(document) {}

  bool preserveDuration() const { return preserveDuration_; }
  void setPreserveDuration(bool on) { preserveDuration_ = on; }
  bool ripple() const { return ripple_; }
  void setRipple(bool on) { ripple_ = on; }
  // While the rule moves notes.
  bool isApplying() const { return applying_; }
  // Whether a change now would be answered: not while the rule moves notes
  // itself, nor while a change is undone or redone.
  bool reactsToChanges() const;

  void noteTimecodeChanged(KLEditorNote& note, const QString& key, const std::optional<KLTimecode>& previous);

  std::function<void()> movesWillBegin;
  std::function<void()> movesDidEnd;

 private:
  KLEditorNotesDocument& document_;
  bool preserveDuration_ = false;
  bool ripple_ = false;
  bool applying_ = false;
};
