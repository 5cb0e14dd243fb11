#pragma once

// KLEditorNotesEditing: the user's editing of an editor-notes document
// (KLEditorNotesDocument::editing()), the same with a window or without one.
//
// - Undo: every change is an undo step (KLDocumentEditing); the document's
//   own are named "Program Name", "Program Notes" and "Program Start", a
//   note field's are unnamed.
// - The editing modes, off until set: when a user changes a note's program
//   in or out point (not while undoing or redoing, nor by the modes' own
//   moves), by d frames:
//     preserve duration  the note's other end moves by d too;
//     ripple             every other note whose in point is at or after the
//                        reference moves by d, both ends. The reference is
//                        the in point's previous value when the in point was
//                        edited, the note's in point otherwise; every note
//                        of the document counts, whatever a window shows.
//   The moves join the edit's undo group, which is named "TC Changes" with
//   ripple on and "TC Change" otherwise (KLEditorNotesEdits says what each
//   move does). A ripple's moves are one step holding the notes moved and
//   the frame count, not each old value: fifty ripples over a hundred
//   thousand notes keep 16 bytes per note moved, where a value per point
//   would keep over 170.
// - Gestures, each one undo group of its own name:
//     addNotes      "New Note" (one) or "New Notes";
//     addNoteAt     "New Note": a note at a frame (the one a player shows),
//                   lasting until the next note starts, at most
//                   `lengthSeconds` (KLDocument::defaultNoteLengthSeconds(),
//                   as subtitles do), at least one frame;
//     removeNotes   "Remove Note" (one) or "Remove Notes";
//     pasteNotes    "Paste";
//     changeNativeFormat  "Native Format": every timecode keeps its digits
//                   in the new format, the modes not applied.
// The settings of the modes (KLSettingKeys) are the caller's to follow: a
// window sets the modes from them.
//
// Main thread only.

#include "KLDocumentEditing.h"
#include "KLEditorNote.h"

#include <cstdint>
#include <memory>
#include <vector>

class KLEditorNotesDocument;

class KLEditorNotesEditing final : public KLDocumentEditing {
  Q_OBJECT

 public:
  explicit KLEditorNotesEditing(KLEditorNotesDocument& document);
  ~KLEditorNotesEditing() override;

  bool preserveDuration() const { return preserveDuration_; }
  void setPreserveDuration(bool on) { preserveDuration_ = on; }
  bool ripple() const { return ripple_; }
  void setRipple(bool on) { ripple_ = on; }
  // While the modes move notes.
  bool isApplying() const { return applying_; }

  void addNotes(const KLEditorNoteList& notes, const QList<qsizetype>& indexes = {});
  // `at` in the native format; `kind` its element type. Returns the note.
  KLEditorNotePtr addNoteAt(const KLTimecode& at, double lengthSeconds, const QString& kind = QString());
  void removeNotes(const KLEditorNoteList& notes);
  // Notes pasted from the clipboard, at the end: one step, "Paste".
  void pasteNotes(const KLEditorNoteList& notes);
  void changeNativeFormat(const KLTimecodeFormat& format);

 Q_SIGNALS:
  // Before the moves the ripple mode makes (once per edit, not on undo).
  void rippleWillBegin();

 protected:
  void trackedChange(KLObservable* object, const QString& key, const QVariant& previous) override;

 private:
  void programPointChanged(KLEditorNote& note, bool inPoint, const std::optional<KLTimecode>& previous);
  // The step that moves `notes` back by `frames`, and registers its own
  // opposite when it runs.
  void registerMoveBack(std::shared_ptr<const std::vector<KLEditorNotePtr>> notes, std::int32_t frames);

  KLEditorNotesDocument& notes_;
  bool preserveDuration_ = false;
  bool ripple_ = false;
  bool applying_ = false;
};
