/*
 * Wraps the user's commands on a notes document as undo steps and carries out the two editing
 * modes. A changed field arrives at trackedChange(), which lets through program point edits made
 * by the user; programPointChanged() then works out the frame change and has KLEditorNotesEdits
 * move the rest. The flag applying_ ties the paths together: it is up while this class moves or
 * relabels notes, so the changes it causes are not answered again.
 */
#include "KLEditorNotesEditing.h"

#include "KLEditorNotesDocument.h"
#include "KLEditorNotesEdits.h"
#include "platform/KLUndoManager.h"

namespace {

using DocumentKeys = KLEditorNotesDocument::Keys;

KLChangeTracker::Configuration trackedKeys() {
  return {DocumentKeys::editorNotes,
          KLEditorNote::editableKeys(),
          {DocumentKeys::programName, DocumentKeys::programDescrip, DocumentKeys::programStartTC,
           DocumentKeys::reviewMoviePath, DocumentKeys::reviewMovieStartTC},
          {{DocumentKeys::programName, QStringLiteral("Program Name")},
           {DocumentKeys::programDescrip, QStringLiteral("Program Notes")},
           {DocumentKeys::programStartTC, QStringLiteral("Program Start")},
           {DocumentKeys::reviewMoviePath, QStringLiteral("Review Movie")},
           {DocumentKeys::reviewMovieStartTC, QStringLiteral("Movie Start")}}};
}

// An invalid or unconvertible value reads as an unset point, which later steps accept as a
// previous value.
std::optional<KLTimecode> timecodeFrom(const QVariant& value) {
  if (!value.isValid() || !value.canConvert<KLTimecode>()) return std::nullopt;
  return value.value<KLTimecode>();
}

KLObjectList objectList(const KLEditorNoteList& notes) { return KLObjectList(notes.begin(), notes.end()); }

}  // namespace

KLEditorNotesEditing::KLEditorNotesEditing(KLEditorNotesDocument& document)
    : KLDocumentEditing(document, trackedKeys()), notes_(document) {
  // Called in this body because trackedChange() is overridden here and compares against notes_,
  // which is bound only after the base is constructed.
  start();
}

KLEditorNotesEditing::~KLEditorNotesEditing() = default;

void KLEditorNotesEditing::addNotes(const KLEditorNoteList& notes, const QList<qsizetype>& indexes) {
  insertRecords(objectList(notes), notes.size() == 1 ? QStringLiteral("New Note") : QStringLiteral("New Notes"), indexes);
}

// The out point is `at` plus the wanted length, cut back to the next in point. With `at` on frame
// 100, a length of 50 frames and another note starting at 130, the new note runs 100 to 130;
// without that note it runs to 150.
KLEditorNotePtr KLEditorNotesEditing::addNoteAt(const KLTimecode& at, double lengthSeconds, const QString& kind) {
  // The next note: the first in point after `at`, among every note.
  std::optional<KLTimecode> next;
  for (const KLEditorNotePtr& note : notes_.editorNotes()) {
    const std::optional<KLTimecode> in = note->pgmInTC();
    // The list is not assumed to be sorted, so the smallest later in point is kept. A note
    // starting exactly on `at` is passed over, since ending there would leave no length.
    if (in && in->compare(at) > 0 && (!next || in->compare(*next) < 0)) next = in;
  }
  KLTimecode out = at.timecodeByAddingFrames(KLDocument::framesForSeconds(lengthSeconds, at));
  if (next && next->compare(out) < 0) out = *next;
  auto note = std::make_shared<KLEditorNote>();
  note->setElementType(kind.isNull() ? QStringLiteral("") : kind);
  note->setPgmInTC(at);
  note->setPgmOutTC(out);
  addNotes({note});
  return note;
}

void KLEditorNotesEditing::pasteNotes(const KLEditorNoteList& notes) {
  // An empty paste returns without leaving a step to undo.
  if (!notes.isEmpty()) insertRecords(objectList(notes), QStringLiteral("Paste"));
}

void KLEditorNotesEditing::removeNotes(const KLEditorNoteList& notes) {
  removeRecords(objectList(notes), notes.size() == 1 ? QStringLiteral("Remove Note") : QStringLiteral("Remove Notes"));
}

void KLEditorNotesEditing::changeNativeFormat(const KLTimecodeFormat& format) {
  // Tested before the group opens, so choosing the current format adds nothing to the undo
  // history.
  if (format == notes_.programStartTC().format()) return;
  KLUndoGroup group(undoManager(), QStringLiteral("Native Format"));
  // Four timecodes a note and the program start: room made at once.
  undoManager().expectSteps(4 * static_cast<std::size_t>(notes_.editorNotes().size()) + 1);
  // A relabel is no edit of a program point: the modes stay out of it.
  applying_ = true;
  KLEditorNotesEdits::relabel(notes_, format);
  applying_ = false;
}

void KLEditorNotesEditing::trackedChange(KLObservable* object, const QString& key, const QVariant& previous) {
  if (object == &notes_ || applying_) return;
  const KLUndoManager& undo = undoManager();
  // The moves of the modes are in the undo history themselves; answering again here would shift
  // the notes twice.
  if (undo.isUndoing() || undo.isRedoing()) return;
  const bool inPoint = KLObservable::isSameKey(key, KLEditorNote::Keys::pgmInTC);
  if (!inPoint && !KLObservable::isSameKey(key, KLEditorNote::Keys::pgmOutTC)) return;
  // The cast is unchecked: it relies on the document, ruled out above, being the one tracked
  // object that is not a note.
  programPointChanged(*static_cast<KLEditorNote*>(object), inPoint, timecodeFrom(previous));
}

// The note already holds its new value when this runs. If its in point went from 100 to 110 and
// its out point is 200, `frames` is 10: preserve duration puts the out point at 210, and ripple
// takes a note at 100-150 to 110-160.
void KLEditorNotesEditing::programPointChanged(KLEditorNote& note, bool inPoint,
                                               const std::optional<KLTimecode>& previous) {
  KLUndoManager& undo = undoManager();
  applying_ = true;
  const std::int32_t frames = KLEditorNotesEdits::frameChange(previous, inPoint ? note.pgmInTC() : note.pgmOutTC());
  // Runs with undo registration on, so the other end is recorded as an ordinary change. It also
  // precedes the ripple: after an out point edit with both modes on, the reference is the in point
  // as already moved.
  if (preserveDuration_) KLEditorNotesEdits::keepDuration(note, inPoint, frames);
  if (ripple_) {
    Q_EMIT rippleWillBegin();
    // A copy: moving notes does not change the list, but a listener may.
    const KLEditorNoteList notes = notes_.editorNotes();
    // The moves are recorded as one step, not as a value per point.
    undo.disableUndoRegistration();
    auto moved = std::make_shared<const std::vector<KLEditorNotePtr>>(KLEditorNotesEdits::ripple(
        notes, &note, KLEditorNotesEdits::rippleReference(note, inPoint, previous), frames));
    undo.enableUndoRegistration();
    if (!moved->empty()) registerMoveBack(std::move(moved), frames);
    undo.setActionName(QStringLiteral("TC Changes"));
  } else {
    undo.setActionName(QStringLiteral("TC Change"));
  }
  applying_ = false;
}

// Undo and redo share one list of notes, and the sign flips at each run: after a ripple of 10 the
// step moves by -10 and registers -10, whose own run moves by 10 again.
void KLEditorNotesEditing::registerMoveBack(std::shared_ptr<const std::vector<KLEditorNotePtr>> notes,
                                            std::int32_t frames) {
  undoManager().registerUndo(this, [this, notes, frames] {
    KLUndoManager& undo = undoManager();
    undo.disableUndoRegistration();
    // Negated as unsigned because negating the smallest 32-bit value as signed would overflow;
    // here it wraps, matching the wrapping of the moves.
    KLEditorNotesEdits::move(*notes, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(frames)));
    undo.enableUndoRegistration();
    registerMoveBack(notes, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(frames)));
  });
}
