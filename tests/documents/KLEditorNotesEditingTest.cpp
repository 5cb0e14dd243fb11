// The editing of an editor-notes document, with no window: undo steps, the
// preserve-duration and ripple modes at their boundaries, and the gestures.

#include "KLTestPrinters.h"
#include "documents/KLEditorNotesEditing.h"
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLEditorNotesEdits.h"
#include "platform/KLUndoManager.h"

#include <gtest/gtest.h>

namespace {

const KLTimecodeFormat k25{25, false, false};

KLTimecode tc(const char* text) { return *KLTimecode::timecodeWithString(QStringView(QString::fromLatin1(text)), k25); }

KLEditorNotePtr note(const char* in, const char* out) {
  auto n = std::make_shared<KLEditorNote>();
  n->setPgmInTC(tc(in));
  n->setPgmOutTC(tc(out));
  return n;
}

// A, B, D and C, in that order in the document: A, B and C end to end, ten
// seconds each, and D starting on B's frame, five seconds long.
struct EditedDocument {
  EditedDocument() {
    document.setProgramStartTC(tc("01:00:00:00"));
    document.setEditorNotes({note("01:00:00:00", "01:00:10:00"), note("01:00:10:00", "01:00:20:00"),
                             note("01:00:10:00", "01:00:15:00"), note("01:00:20:00", "01:00:30:00")});
    QObject::connect(&editing(), &KLEditorNotesEditing::rippleWillBegin, [this] { ++ripples; });
    undo().removeAllActions();
  }
  KLEditorNotesEditing& editing() { return document.editing(); }
  KLUndoManager& undo() { return document.undoManager(); }
  KLEditorNote& at(qsizetype i) { return *document.editorNotes().at(i); }
  QStringList ranges() {
    QStringList result;
    for (const KLEditorNotePtr& n : document.editorNotes())
      result.append(QString::fromStdString(n->pgmInTC()->stringValue() + "-" + n->pgmOutTC()->stringValue()));
    return result;
  }

  KLEditorNotesDocument document;
  int ripples = 0;
};

enum Note { A, B, D, C };

struct EditCase {
  const char* name;
  bool preserve;
  bool ripple;
  Note edited;
  bool inPoint;
  const char* value;
  QStringList after;  // A, B, D, C
  const char* action;
};

class KLEditorNotesEditingModes : public ::testing::TestWithParam<EditCase> {};

}  // namespace

TEST_P(KLEditorNotesEditingModes, MoveWhatTheModesSayInOneUndoStep) {
  const EditCase& c = GetParam();
  EditedDocument d;
  d.editing().setPreserveDuration(c.preserve);
  d.editing().setRipple(c.ripple);
  const QStringList before = d.ranges();
  if (c.inPoint) {
    d.at(c.edited).setPgmInTC(tc(c.value));
  } else {
    d.at(c.edited).setPgmOutTC(tc(c.value));
  }
  d.undo().endEventGroup();
  EXPECT_EQ(d.ranges(), c.after);
  EXPECT_EQ(d.undo().undoMenuItemTitle(), QString("Undo ") + c.action);
  EXPECT_EQ(d.undo().undoCount(), 1u);
  EXPECT_FALSE(d.editing().isApplying());
  d.undo().undo();
  EXPECT_EQ(d.ranges(), before);
  d.undo().redo();
  EXPECT_EQ(d.ranges(), c.after);
  // Undo and redo restore the values as recorded, without the modes.
  EXPECT_EQ(d.ripples, c.ripple ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, KLEditorNotesEditingModes,
    ::testing::Values(
        // The reference is B's in point: D, which starts on that frame,
        // moves; A, earlier, stays.
        EditCase{"OutPointRipplesFromTheInPointOnItsFrame", false, true, B, false, "01:00:22:00",
                 {"01:00:00:00-01:00:10:00", "01:00:10:00-01:00:22:00", "01:00:12:00-01:00:17:00", "01:00:22:00-01:00:32:00"},
                 "TC Changes"},
        // The reference is B's previous in point, not its new one: D, on the
        // old frame and before the new one, moves.
        EditCase{"LaterInPointRipplesFromItsPreviousValue", false, true, B, true, "01:00:15:00",
                 {"01:00:00:00-01:00:10:00", "01:00:15:00-01:00:20:00", "01:00:15:00-01:00:20:00", "01:00:25:00-01:00:35:00"},
                 "TC Changes"},
        // Earlier: everything from the old in point moves back; A, which B
        // now overlaps, stays.
        EditCase{"EarlierInPointLeavesEarlierNotes", false, true, B, true, "01:00:05:00",
                 {"01:00:00:00-01:00:10:00", "01:00:05:00-01:00:20:00", "01:00:05:00-01:00:10:00", "01:00:15:00-01:00:25:00"},
                 "TC Changes"},
        EditCase{"PreserveDurationMovesTheOtherEndOnly", true, false, B, true, "01:00:11:00",
                 {"01:00:00:00-01:00:10:00", "01:00:11:00-01:00:21:00", "01:00:10:00-01:00:15:00", "01:00:20:00-01:00:30:00"},
                 "TC Change"},
        // With both, the in point moves first and is then the reference: D,
        // which starts before B's new in point, stays.
        EditCase{"BothModesRippleFromTheMovedInPoint", true, true, B, false, "01:00:22:00",
                 {"01:00:00:00-01:00:10:00", "01:00:12:00-01:00:22:00", "01:00:10:00-01:00:15:00", "01:00:22:00-01:00:32:00"},
                 "TC Changes"},
        EditCase{"FirstNoteOutPointMovesEveryLaterNote", false, true, A, false, "01:00:12:00",
                 {"01:00:00:00-01:00:12:00", "01:00:12:00-01:00:22:00", "01:00:12:00-01:00:17:00", "01:00:22:00-01:00:32:00"},
                 "TC Changes"},
        EditCase{"BothModesOff", false, false, A, false, "01:00:12:00",
                 {"01:00:00:00-01:00:12:00", "01:00:10:00-01:00:20:00", "01:00:10:00-01:00:15:00", "01:00:20:00-01:00:30:00"},
                 "TC Change"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(KLEditorNotesEditing, OtherKeysUndoAndTheModesOwnMovesRunNoRule) {
  EditedDocument d;
  d.editing().setRipple(true);
  d.editing().setPreserveDuration(true);
  // Not a program point: nothing moves; the step is the field's, unnamed.
  d.at(A).setTitle("A");
  d.at(A).setSourceInTC(tc("05:00:00:00"));
  d.undo().endEventGroup();
  EXPECT_EQ(d.undo().undoMenuItemTitle(), "Undo");
  EXPECT_EQ(d.ripples, 0);
  d.at(A).setPgmOutTC(tc("01:00:11:00"));
  d.undo().endEventGroup();
  const QStringList moved = d.ranges();
  EXPECT_EQ(d.ripples, 1);
  d.undo().undo();
  EXPECT_EQ(d.ripples, 1);
  EXPECT_EQ(d.ranges()[C], "01:00:20:00-01:00:30:00");
  d.undo().redo();
  EXPECT_EQ(d.ranges(), moved);
}

TEST(KLEditorNotesEditing, DocumentChangesAndGesturesAreNamedStepsWithoutAWindow) {
  EditedDocument d;
  d.document.setProgramName("Reel 2");
  d.undo().endEventGroup();
  EXPECT_EQ(d.undo().undoMenuItemTitle(), "Undo Program Name");

  const KLEditorNotePtr added = note("01:00:40:00", "01:00:41:00");
  std::vector<KLObjectList> inserted;
  QObject::connect(&d.editing(), &KLDocumentEditing::recordsInserted,
                   [&](const KLObjectList& records) { inserted.push_back(records); });
  d.editing().addNotes({added});
  d.undo().endEventGroup();
  EXPECT_EQ(d.undo().undoMenuItemTitle(), "Undo New Note");
  EXPECT_TRUE(d.editing().isTracking(added.get()));
  d.editing().removeNotes({d.document.editorNotes()[B], d.document.editorNotes()[D]});
  d.undo().endEventGroup();
  EXPECT_EQ(d.undo().undoMenuItemTitle(), "Undo Remove Notes");
  EXPECT_EQ(d.document.editorNotes().size(), 3);
  d.undo().undo();
  // Put back where they were, and told as an insertion (a window selects them).
  ASSERT_EQ(d.document.editorNotes().size(), 5);
  EXPECT_EQ(d.ranges()[B], "01:00:10:00-01:00:20:00");
  EXPECT_EQ(d.ranges()[D], "01:00:10:00-01:00:15:00");
  ASSERT_EQ(inserted.size(), 2u);
  EXPECT_EQ(inserted.back().size(), 2);
}

TEST(KLEditorNotesEditing, NativeFormatRelabelsEveryTimecodeInOneStep) {
  EditedDocument d;
  d.editing().setRipple(true);
  d.editing().setPreserveDuration(true);
  d.at(C).setSourceOutTC(tc("10:00:00:12"));
  d.undo().removeAllActions();
  const KLTimecodeFormat ntsc{30, true, false};
  d.editing().changeNativeFormat(ntsc);
  d.undo().endEventGroup();
  EXPECT_EQ(d.undo().undoMenuItemTitle(), "Undo Native Format");
  EXPECT_EQ(d.undo().undoCount(), 1u);
  // The digits stay; the modes moved nothing.
  EXPECT_EQ(d.ranges()[B], "01:00:10:00-01:00:20:00");
  EXPECT_EQ(d.ripples, 0);
  EXPECT_EQ(d.at(C).pgmInTC()->format(), ntsc);
  EXPECT_EQ(d.at(C).sourceOutTC()->format(), ntsc);
  EXPECT_EQ(d.document.programStartTC().format(), ntsc);
  d.undo().undo();
  EXPECT_EQ(d.at(C).pgmInTC()->format(), k25);
  EXPECT_EQ(d.at(C).sourceOutTC()->stringValue(), "10:00:00:12");
  EXPECT_EQ(d.document.programStartTC().format(), k25);
}

// What a relabel would change beyond the format: frames the new rate does
// not have and labels drop-frame counting skips, nothing for digits that
// exist; relabel itself makes exactly those changes.
TEST(KLEditorNotesEditing, RelabelLossesNameTheTimecodesThatDoNotExistInTheNewFormat) {
  EditedDocument d;
  d.at(B).setPgmOutTC(tc("01:00:06:24"));
  d.at(C).setSourceInTC(tc("00:01:00:00"));
  struct Case {
    KLTimecodeFormat format;
    std::vector<std::string> expected;  // "index key before after"
  };
  const Case cases[] = {
      {{24, false, false}, {"1 pgmOutTC 01:00:06:24 01:00:06:23"}},
      {{30, true, true}, {"3 sourceInTC 00:01:00:00 00:00:59;28"}},
      {{30, false, false}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const KLEditorNotesEdits::RelabelLoss& loss : KLEditorNotesEdits::relabelLosses(d.document, c.format))
      found.push_back(std::to_string(loss.noteIndex) + " " + loss.key.toStdString() + " " + loss.before.stringValue() +
                      " " + loss.after.stringValue());
    EXPECT_EQ(found, c.expected) << c.format.name();
  }
  // A program start on a missing frame is named first.
  d.document.setProgramStartTC(tc("01:00:00:24"));
  const auto losses = KLEditorNotesEdits::relabelLosses(d.document, {24, false, false});
  ASSERT_EQ(losses.size(), 2u);
  EXPECT_EQ(losses[0].noteIndex, -1);
  EXPECT_EQ(losses[0].after.stringValue(), "01:00:00:23");
  d.editing().changeNativeFormat({24, false, false});
  EXPECT_EQ(d.at(B).pgmOutTC()->stringValue(), "01:00:06:23");
}

// Notes on the clipboard: read back in the target's format with their digits
// kept, pasted as one step; data that is not notes is refused with a reason.
TEST(KLEditorNotesEditing, PasteboardNotesTakeTheTargetsFormatAndPasteAsOneStep) {
  EditedDocument d;
  d.at(B).setTitle("Fix the title");
  const QByteArray data = d.document.pasteboardData({d.document.editorNotes()[B]});
  ASSERT_FALSE(data.isEmpty());
  const KLTimecodeFormat k24{24, false, false};
  const auto notes = KLEditorNotesDocument::notesFromPasteboardData(data, k24, nullptr);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1);
  EXPECT_EQ(notes->first()->title(), "Fix the title");
  EXPECT_EQ(notes->first()->pgmInTC()->format(), k24);
  EXPECT_EQ(notes->first()->pgmInTC()->stringValue(), "01:00:10:00");
  EXPECT_NE(notes->first().get(), d.document.editorNotes()[B].get());

  KLEditorNotesDocument target;
  target.editing().pasteNotes(*notes);
  target.undoManager().endEventGroup();
  EXPECT_EQ(target.editorNotes().size(), 1);
  EXPECT_EQ(target.undoManager().undoMenuItemTitle(), "Undo Paste");

  KLError error;
  EXPECT_FALSE(KLEditorNotesDocument::notesFromPasteboardData("not notes", k24, &error));
  EXPECT_FALSE(error.description.isEmpty());
}

// A note at the frame a player shows: until the next note starts, at most
// the default length, counted at each rate (drop-frame labels skipped), in
// one undo step; and the note under a playhead.
TEST(KLEditorNotesEditing, ANoteAtAFrameLastsUntilTheNextNoteAtMostTheDefaultLength) {
  struct Case {
    const char* format;
    const char* at;
    const char* nextIn;  // "" for none
    double seconds;
    const char* out;
  };
  const Case cases[] = {
      {"23.98 NDF", "01:00:20:00", "", 2.0, "01:00:22:00"},           // 48 frames
      {"23.98 NDF", "01:00:09:00", "01:00:10:00", 2.0, "01:00:10:00"},  // the next note comes first
      {"25.00", "10:00:00:00", "", 2.0, "10:00:02:00"},
      {"25.00", "10:00:00:00", "", 0.5, "10:00:00:13"},                 // 12.5 frames, rounded up
      {"29.97 DF", "00:00:59;00", "", 2.0, "00:01:01;02"},             // across the dropped ;00 and ;01
      {"29.97 DF", "00:00:59;00", "00:01:00;02", 2.0, "00:01:00;02"},
      {"59.94 DF", "00:09:59;50", "", 1.0, "00:10:00;50"},              // a tenth minute drops nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.at);
    const KLTimecodeFormat format = *KLTimecodeFormat::named(c.format);
    const auto read = [&](const char* text) {
      return *KLTimecode::timecodeWithString(QStringView(QString::fromLatin1(text)), format);
    };
    KLEditorNotesDocument document;
    document.setProgramStartTC(read("00:00:00:00"));
    if (*c.nextIn) {
      auto next = std::make_shared<KLEditorNote>();
      next->setPgmInTC(read(c.nextIn));
      document.setEditorNotes({next});
    }
    KLUndoManager& undo = document.undoManager();
    KLEditorNotesEditing& editing = document.editing();
    undo.removeAllActions();
    const KLEditorNotePtr added = editing.addNoteAt(read(c.at), c.seconds, "Music");
    undo.endEventGroup();
    EXPECT_EQ(added->pgmInTC()->stringValue(), c.at);
    EXPECT_EQ(added->pgmOutTC()->stringValue(), c.out);
    EXPECT_EQ(added->elementType(), "Music");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo New Note");
    EXPECT_TRUE(document.editorNotes().contains(added));
    undo.undo();
    EXPECT_FALSE(document.editorNotes().contains(added));
  }
}

TEST(KLEditorNotesEditing, TheNoteUnderAPlayheadIsTheLastStartedThatHoldsIt) {
  EditedDocument d;  // A 00-10, B 10-20, D 10-15, C 20-30 (seconds past 01:00:00:00)
  auto open = std::make_shared<KLEditorNote>();
  open->setPgmInTC(tc("01:00:40:00"));
  auto empty = note("01:00:50:00", "01:00:50:00");
  d.document.setEditorNotes(d.document.editorNotes() + KLEditorNoteList{open, empty});
  const KLEditorNoteList& notes = d.document.editorNotes();
  const auto under = [&](const char* at) { return KLEditorNotesDocument::noteAt(notes, tc(at)); };
  EXPECT_EQ(under("00:59:59:24"), nullptr);
  EXPECT_EQ(under("01:00:00:00"), notes[A]);
  EXPECT_EQ(under("01:00:09:24"), notes[A]);
  EXPECT_EQ(under("01:00:10:00"), notes[B]);  // B and D start together: the first listed
  EXPECT_EQ(under("01:00:15:00"), notes[B]);  // D has ended
  EXPECT_EQ(under("01:00:30:00"), nullptr);   // C's out point is past its last frame
  EXPECT_EQ(under("01:00:40:00"), open);
  EXPECT_EQ(under("01:00:40:01"), nullptr);
  EXPECT_EQ(under("01:00:50:00"), empty);
}
