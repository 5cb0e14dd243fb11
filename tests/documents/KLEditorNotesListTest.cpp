// The notes list's filter and its summary line, without a window.

#include "KLTestPrinters.h"
#include "documents/KLEditorNote.h"
#include "documents/KLEditorNotesFilter.h"
#include "documents/KLEditorNotesSummary.h"

#include <gtest/gtest.h>

namespace {

const KLTimecodeFormat k25{25, false, false};

KLTimecode tc(const char* text) { return *KLTimecode::timecodeWithString(QStringView(QString::fromLatin1(text)), k25); }

KLEditorNotePtr note(const char* in, const char* out, const char* kind = "", const char* title = "") {
  auto n = std::make_shared<KLEditorNote>();
  n->setPgmInTC(tc(in));
  n->setPgmOutTC(tc(out));
  n->setElementType(kind);
  n->setTitle(title);
  return n;
}

}  // namespace

TEST(KLEditorNotesFilter, KindsAndPredicate) {
  // The order ignores case, so both spellings of music come before both of text. Within a pair the
  // order of the input stays, and the null value yields no entry.
  EXPECT_EQ(KLEditorNotesFilter::kindsToOffer({"Text", "music", "text", "Music", QVariant()}),
            (QStringList{"music", "Music", "Text", "text"}));
  // With neither a kind nor a search text there is no predicate at all, so a caller has to test
  // the result before it evaluates one.
  EXPECT_FALSE(KLEditorNotesFilter::predicate(std::nullopt, ""));
  const auto lower = note("01:00:00:00", "01:00:01:00", "Text", "Café sign");
  const auto cue = note("01:00:01:00", "01:00:02:00", "Music", "Cue 1");
  // The search ignores case and accents: "CAFE" finds "Café sign".
  const KLPredicate search = *KLEditorNotesFilter::predicate(std::nullopt, "CAFE");
  EXPECT_TRUE(search.evaluate(*lower));
  EXPECT_FALSE(search.evaluate(*cue));
  const KLPredicate kindOnly = *KLEditorNotesFilter::predicate(QString("Music"), "");
  EXPECT_FALSE(kindOnly.evaluate(*lower));
  EXPECT_TRUE(kindOnly.evaluate(*cue));
  // Both: a note must pass each.
  EXPECT_FALSE(KLEditorNotesFilter::predicate(QString("Music"), "cafe")->evaluate(*lower));
  // The cue's title, "Cue 1", does not hold the text, so the match that follows can only come from
  // the source name.
  cue->setSourceName("A001_cafe");
  EXPECT_TRUE(KLEditorNotesFilter::predicate(QString("Music"), "cafe")->evaluate(*cue));

  // The folded copy a search keeps follows every change of each field.
  const auto finds = [](const KLEditorNotePtr& n, const QString& text) {
    return KLEditorNotesFilter::predicate(std::nullopt, text)->evaluate(*n);
  };
  EXPECT_TRUE(finds(lower, "SIGN"));
  lower->setTitle(QStringLiteral("Crème brûlée"));
  EXPECT_FALSE(finds(lower, "sign"));
  EXPECT_TRUE(finds(lower, "CREME BRULEE"));
  lower->setElementType("Graphics");
  EXPECT_FALSE(finds(lower, "text"));
  EXPECT_TRUE(finds(lower, "graph"));
  lower->setElementName(QStringLiteral("Ärger"));
  EXPECT_TRUE(finds(lower, "arger"));
  // A field set back to null must also take its old text out of the search.
  lower->setElementName(QString());
  EXPECT_FALSE(finds(lower, "arger"));
  lower->setSourceName("B002");
  EXPECT_TRUE(finds(lower, "b00"));
  // Setting by key is a separate way in from setTitle, and it must refresh the folded text too:
  // the new title is found and "creme" no longer is.
  lower->setValueForKey(QStringLiteral("Plain text"), u"title");
  EXPECT_TRUE(finds(lower, "plain"));
  EXPECT_FALSE(finds(lower, "creme"));
}

TEST(KLEditorNotesSummary, TextAndNetDuration) {
  // With nothing shown the text stops after the count. Otherwise the duration label speaks of the
  // selected notes if there are some, and of all shown if there are none.
  EXPECT_EQ((KLEditorNotesSummary{0, 4, 0}.text()), "Showing 0 of 4 notes. ");
  EXPECT_EQ((KLEditorNotesSummary{4, 4, 0}.text()), "Showing 4 of 4 notes. Net duration for all shown:");
  EXPECT_EQ((KLEditorNotesSummary{2, 4, 1}.text()), "Showing 2 of 4 notes. Net duration for 1 selected:");
  EXPECT_FALSE((KLEditorNotesSummary{0, 4, 0}.showsNetDuration()));
  // At 25 frames a second the notes last 2:10, or 60 frames, and 1:20, or 45 frames. Together they
  // make 105 frames, which is 4 seconds and 5 frames; the gap between the notes does not count.
  const KLObjectList notes = {note("01:00:00:00", "01:00:02:10"), note("01:00:05:00", "01:00:06:20")};
  const KLTimecode net = KLEditorNotesSummary::netDuration(notes, k25);
  EXPECT_EQ(KLEditorNotesSummary::netDurationText(net), "00:00:04:05 (25.00)");
  // In the display format asked for.
  EXPECT_EQ(KLEditorNotesSummary::netDuration(notes, {30, true, true}).framesSinceZero(), 105);
}
