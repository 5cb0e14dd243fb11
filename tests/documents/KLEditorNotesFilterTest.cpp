/*
 * Checks the note filter on its own: which kinds it offers for a list of values, and which notes
 * pass the predicate built from a kind and a search text. One text note and one music cue go
 * through each kind of predicate, and the cue is changed at the end so that it starts to match.
 */
#include "KLTestPrinters.h"
#include "documents/KLEditorNote.h"
#include "documents/KLEditorNotesFilter.h"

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
  // Spellings that differ only in case are all kept, in the order given ("music" before "Music",
  // "Text" before "text"), and the null value is dropped.
  EXPECT_EQ(KLEditorNotesFilter::kindsToOffer({"Text", "music", "text", "Music", QVariant()}),
            (QStringList{"music", "Music", "Text", "text"}));
  EXPECT_FALSE(KLEditorNotesFilter::predicate(std::nullopt, ""));
  const auto lower = note("01:00:00:00", "01:00:01:00", "Text", "Café sign");
  const auto cue = note("01:00:01:00", "01:00:02:00", "Music", "Cue 1");
  const KLPredicate search = *KLEditorNotesFilter::predicate(std::nullopt, "CAFE");
  EXPECT_TRUE(search.evaluate(*lower));
  EXPECT_FALSE(search.evaluate(*cue));
  const KLPredicate kindOnly = *KLEditorNotesFilter::predicate(QString("Music"), "");
  EXPECT_FALSE(kindOnly.evaluate(*lower));
  EXPECT_TRUE(kindOnly.evaluate(*cue));
  // Both: a note must pass each.
  EXPECT_FALSE(KLEditorNotesFilter::predicate(QString("Music"), "cafe")->evaluate(*lower));
  cue->setSourceName("A001_cafe");
  EXPECT_TRUE(KLEditorNotesFilter::predicate(QString("Music"), "cafe")->evaluate(*cue));
}
