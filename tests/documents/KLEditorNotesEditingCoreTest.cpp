// The editing core of the notes windows without a window: the editing rule
// over a tracked document, the filter and the summary.

#include "KLTestPrinters.h"
#include "documents/KLEditorNotesEditingRule.h"
#include "documents/KLEditorNotesFilter.h"
#include "documents/KLEditorNotesSummary.h"
#include "platform/KLChangeTracker.h"
#include "platform/KLUndoManager.h"

#include <gtest/gtest.h>

namespace {

// Format shared by every timecode text in these tests, so ten seconds is 250 frames.
const KLTimecodeFormat k25{25, false, false};

// The parse result is dereferenced unchecked, so the text must be a valid timecode at 25 frames.
KLTimecode tc(const char* text) { return *KLTimecode::timecodeWithString(QStringView(QString::fromLatin1(text)), k25); }

KLEditorNotePtr note(const char* in, const char* out, const char* kind = "", const char* title = "") {
  auto n = std::make_shared<KLEditorNote>();
  n->setPgmInTC(tc(in));
  n->setPgmOutTC(tc(out));
  n->setElementType(kind);
  n->setTitle(title);
  return n;
}

// A, B and C end to end, ten seconds each, tracked and ruled as a window
// does it.
struct RuledDocument {
  // The order matters. The three notes go in before the tracker starts, so filling the document
  // isn't seen as an edit, and the undo stack is emptied last, so a test's undo count covers only
  // its own edits.
  RuledDocument()
      : tracker(document, document.undoManager(),
                {KLEditorNotesDocument::Keys::editorNotes, KLEditorNote::editableKeys(), {}, {}}),
        rule(document) {
    document.setEditorNotes({note("01:00:00:00", "01:00:10:00"), note("01:00:10:00", "01:00:20:00"),
                             note("01:00:20:00", "01:00:30:00")});
    // Passes each tracked change to the rule with the old timecode, which the rule needs to work
    // out how far a point moved. A previous value that isn't a timecode, such as a title's,
    // arrives as nullopt. The cast is unchecked and relies on the changed object being a note.
    // Capturing this ties the callback to the fixture's address.
    tracker.changed = [this](KLObservable* object, const QString& key, const QVariant& previous) {
      const bool timecode = previous.isValid() && previous.canConvert<KLTimecode>();
      rule.noteTimecodeChanged(*static_cast<KLEditorNote*>(object), key,
                               timecode ? std::optional(previous.value<KLTimecode>()) : std::nullopt);
    };
    rule.movesWillBegin = [this] { ++moves; };
    tracker.start();
    document.undoManager().removeAllActions();
  }
  KLEditorNote& at(qsizetype i) { return *document.editorNotes().at(i); }
  // Writes each note as "in-out" in document order, so one comparison covers all the rows. Both
  // points are dereferenced, so each note must have them.
  QStringList ranges() {
    QStringList result;
    for (const KLEditorNotePtr& n : document.editorNotes())
      result.append(QString::fromStdString(n->pgmInTC()->stringValue() + "-" + n->pgmOutTC()->stringValue()));
    return result;
  }
  KLUndoManager& undo() { return document.undoManager(); }

  // Declared first because the tracker and the rule are built from it, and members are constructed
  // in declaration order.
  KLEditorNotesDocument document;
  KLChangeTracker tracker;
  KLEditorNotesEditingRule rule;
  int moves = 0;
};

struct RuleCase {
  const char* name;
  bool preserve;
  bool ripple;
  // Zero-based index of the edited note; inPoint then picks which of its two points takes the
  // value.
  int row;
  bool inPoint;
  const char* value;
  QStringList after;
  // Expected undo name without the "Undo " prefix, which the test adds.
  const char* action;
};

class KLEditorNotesEditingRuleTest : public ::testing::TestWithParam<RuleCase> {};

}  // namespace

TEST_P(KLEditorNotesEditingRuleTest, MovesWhatTheModesSayAsOneStep) {
  const RuleCase& c = GetParam();
  RuledDocument d;
  d.rule.setPreserveDuration(c.preserve);
  d.rule.setRipple(c.ripple);
  const QStringList before = d.ranges();
  if (c.inPoint) {
    d.at(c.row).setPgmInTC(tc(c.value));
  } else {
    d.at(c.row).setPgmOutTC(tc(c.value));
  }
  // Closes the group that holds the edit and the moves it caused, so that a single undo takes back
  // all of them.
  d.undo().endEventGroup();
  EXPECT_EQ(d.ranges(), c.after);
  EXPECT_EQ(d.undo().undoMenuItemTitle(), QString("Undo ") + c.action);
  EXPECT_EQ(d.undo().undoCount(), 1u);
  EXPECT_FALSE(d.rule.isApplying());
  d.undo().undo();
  EXPECT_EQ(d.ranges(), before);
  d.undo().redo();
  EXPECT_EQ(d.ranges(), c.after);
  // Undo and redo never run the rule again: the sorting hook ran once.
  EXPECT_EQ(d.moves, c.ripple ? 1 : 0);
}

// With ripple, later notes shift by as much as the edited point moved: A's out going from 10 to 12
// seconds turns B into 12-22 and C into 22-32. Preserving duration also moves the edited note's
// other point, so the same edit makes A 2-12. Without it, B's in at 11 leaves its out at 20, yet C
// still shifts by one second. Notes before the edited one stay put: C starting at 19 leaves B
// ending at 20. The action name is plural with ripple on, even when no note follows.
INSTANTIATE_TEST_SUITE_P(
    EditingModes, KLEditorNotesEditingRuleTest,
    ::testing::Values(
        RuleCase{"OutPointRipples", false, true, 0, false, "01:00:12:00",
                 {"01:00:00:00-01:00:12:00", "01:00:12:00-01:00:22:00", "01:00:22:00-01:00:32:00"}, "TC Changes"},
        RuleCase{"InPointRipplesFromItsPreviousValue", false, true, 1, true, "01:00:11:00",
                 {"01:00:00:00-01:00:10:00", "01:00:11:00-01:00:20:00", "01:00:21:00-01:00:31:00"}, "TC Changes"},
        RuleCase{"InPointWithPreserveDuration", true, true, 1, true, "01:00:11:00",
                 {"01:00:00:00-01:00:10:00", "01:00:11:00-01:00:21:00", "01:00:21:00-01:00:31:00"}, "TC Changes"},
        RuleCase{"OutPointWithBothModes", true, true, 0, false, "01:00:12:00",
                 {"01:00:02:00-01:00:12:00", "01:00:12:00-01:00:22:00", "01:00:22:00-01:00:32:00"}, "TC Changes"},
        RuleCase{"BothModesOff", false, false, 0, false, "01:00:12:00",
                 {"01:00:00:00-01:00:12:00", "01:00:10:00-01:00:20:00", "01:00:20:00-01:00:30:00"}, "TC Change"},
        RuleCase{"EarlierInPointMovesLaterNotesBack", false, true, 2, true, "01:00:19:00",
                 {"01:00:00:00-01:00:10:00", "01:00:10:00-01:00:20:00", "01:00:19:00-01:00:30:00"}, "TC Changes"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(KLEditorNotesEditingRule, LeavesOtherKeysUndoAndItsOwnMovesAlone) {
  RuledDocument d;
  d.rule.setRipple(true);
  d.rule.setPreserveDuration(true);
  // Not a program point: nothing moves, nothing is named.
  d.at(0).setTitle("A");
  // A source timecode is a timecode too, so this shows that the rule picks by key and not by value
  // type.
  d.at(0).setSourceInTC(tc("05:00:00:00"));
  d.undo().endEventGroup();
  EXPECT_EQ(d.undo().undoMenuItemTitle(), "Undo");
  EXPECT_EQ(d.moves, 0);
  // Given a change while undoing, the rule does nothing.
  d.at(0).setPgmOutTC(tc("01:00:11:00"));
  d.undo().endEventGroup();
  const QStringList moved = d.ranges();
  EXPECT_EQ(d.moves, 1);
  d.undo().undo();
  EXPECT_EQ(d.moves, 1);
  // C had rippled to 21-31, so its old range shows that the undo covers the moved notes as well as
  // the edited one.
  EXPECT_EQ(d.ranges()[2], "01:00:20:00-01:00:30:00");
  d.undo().redo();
  EXPECT_EQ(d.ranges(), moved);
}

TEST(KLEditorNotesFilter, KindsAndPredicate) {
  // Spellings that differ only in case are all kept and sorted together, here in the order they
  // came in, and the null kind is dropped.
  EXPECT_EQ(KLEditorNotesFilter::kindsToOffer({"Text", "music", "text", "Music", QVariant()}),
            (QStringList{"music", "Music", "Text", "text"}));
  // With neither a kind nor search text there is no predicate at all, so a caller must check
  // before dereferencing.
  EXPECT_FALSE(KLEditorNotesFilter::predicate(std::nullopt, ""));
  const auto lower = note("01:00:00:00", "01:00:01:00", "Text", "Café sign");
  const auto cue = note("01:00:01:00", "01:00:02:00", "Music", "Cue 1");
  // Matching ignores both case and accents: "CAFE" finds "Café sign".
  const KLPredicate search = *KLEditorNotesFilter::predicate(std::nullopt, "CAFE");
  EXPECT_TRUE(search.evaluate(*lower));
  EXPECT_FALSE(search.evaluate(*cue));
  const KLPredicate kindOnly = *KLEditorNotesFilter::predicate(QString("Music"), "");
  EXPECT_FALSE(kindOnly.evaluate(*lower));
  EXPECT_TRUE(kindOnly.evaluate(*cue));
  // Both: a note must pass each.
  EXPECT_FALSE(KLEditorNotesFilter::predicate(QString("Music"), "cafe")->evaluate(*lower));
  // The title "Cue 1" doesn't contain the text, so the match below can only come from the source
  // name.
  cue->setSourceName("A001_cafe");
  EXPECT_TRUE(KLEditorNotesFilter::predicate(QString("Music"), "cafe")->evaluate(*cue));
}

TEST(KLEditorNotesSummary, TextAndNetDuration) {
  // The values are shown, total and selected. With none shown the text stops after the count and
  // its trailing space; a selection changes the wording from "all shown" to the number selected.
  EXPECT_EQ((KLEditorNotesSummary{0, 4, 0}.text()), "Showing 0 of 4 notes. ");
  EXPECT_EQ((KLEditorNotesSummary{4, 4, 0}.text()), "Showing 4 of 4 notes. Net duration for all shown:");
  EXPECT_EQ((KLEditorNotesSummary{2, 4, 1}.text()), "Showing 2 of 4 notes. Net duration for 1 selected:");
  EXPECT_FALSE((KLEditorNotesSummary{0, 4, 0}.showsNetDuration()));
  // The lengths are 2:10 and 1:20, or 60 and 45 frames. Their sum of 105 frames reads 4:05 at 25,
  // and the gap between the notes isn't counted. Another display format keeps the 105 frames
  // instead of converting the running time.
  const KLObjectList notes = {note("01:00:00:00", "01:00:02:10"), note("01:00:05:00", "01:00:06:20")};
  const KLTimecode net = KLEditorNotesSummary::netDuration(notes, k25);
  EXPECT_EQ(KLEditorNotesSummary::netDurationText(net), "00:00:04:05 (25.00)");
  // In the display format asked for.
  EXPECT_EQ(KLEditorNotesSummary::netDuration(notes, {30, true, true}).framesSinceZero(), 105);
}
