/*
 * Builds reports from an editor-notes document and a scene-timings document without a window, and
 * compares them cell by cell. In both cases the document is filled first, then asked for its rows
 * in the order of the full list, and those rows go back into its report call with a fixed time.
 * The result holds a title, pairs of details, column titles and rows. Scene reports also carry
 * headings, subtotals and a total among the rows, so a row's kind matters as much as its cells.
 */
#include "documents/KLEditorNotesDocument.h"
#include "documents/KLReport.h"
#include "documents/KLSceneTimingsDocument.h"
#include "timecode/KLDurationFormatter.h"

#include "KLTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// A fixed time keeps the "Date" detail the same on every run.
const QDateTime kNow(QDate(2026, 12, 16), QTime(9, 30));

TEST(KLReport, NotesWithoutAWindow) {
  KLEditorNotesDocument document;
  document.setProgramName("Ep 2");
  const KLTimecode start = KLTimecode::timecodeWithHour(10, 0, 0, 0, 25, false, false);
  document.setProgramStartTC(start);
  // The later note is appended first, so the rows come out right only if the notes are put in
  // order of time.
  for (const auto& [in, out, title] : {std::tuple(50, 100, "second"), std::tuple(0, 25, "first\nline")}) {
    auto note = std::make_shared<KLEditorNote>();
    note->setPgmInTC(start.timecodeByAddingFrames(in));
    note->setPgmOutTC(start.timecodeByAddingFrames(out));
    note->setTitle(title);
    document.appendEditorNote(note);
  }
  KLEditorNotesTextOptions options;
  // The out point of the first note is 10:00:01:00, the frame after its last. With this option the
  // cell shows 10:00:00:24, while the duration stays at 25 frames, 00:00:01:00.
  options.outIsLastFrame = true;
  const KLReport report = document.report(document.notesInAllNotesOrder(), options, kNow);
  EXPECT_EQ(report.title, "Editor Notes: Ep 2");
  using Detail = std::pair<QString, QString>;
  // The totals join the summary line and the net duration: 25 and 50 frames make 75, or three
  // seconds at 25.
  EXPECT_EQ(report.details, (QList<Detail>{{"Program", "Ep 2"},
                                           {"Program start", "10:00:00:00 (25.00)"},
                                           {"Formats", "25.00 (native)"},
                                           {"Date", "2026-12-16 09:30"},
                                           {"Totals", "Showing 2 of 2 notes. Net duration for all shown: 00:00:03:00 (25.00)"}}));
  EXPECT_EQ(report.columnTitles, KLEditorNotesDocument::columnTitles());
  ASSERT_EQ(report.rows.size(), 2);
  EXPECT_EQ(report.rows[0].cells.mid(0, 4), QStringList({"1", "10:00:00:00", "10:00:00:24", "00:00:01:00"}));
  EXPECT_EQ(report.rows[0].cells[6], "first\nline");
  EXPECT_EQ(report.rows[1].cells[6], "second");

  // Without a program name the title loses its colon and name, and the program detail reads
  // "Untitled". With no notes the totals end at the count, with no duration and no space after it.
  KLEditorNotesDocument empty;
  const KLReport none = empty.report(empty.notesInAllNotesOrder(), {}, kNow);
  EXPECT_EQ(none.title, "Editor Notes");
  EXPECT_EQ(none.details[0].second, "Untitled");
  EXPECT_EQ(none.details.last().second, "Showing 0 of 0 notes.");
  EXPECT_TRUE(none.rows.isEmpty());
}

KLSceneTimingPtr scene(const char* name, const char* day, int count, int eighths, int estimated, int actual) {
  auto made = std::make_shared<KLSceneTiming>();
  made->setSceneName(name);
  // A null day leaves the field unset, which puts the scene in the "No shoot day" group.
  if (day) made->setShootingDay(day);
  made->setSceneCount(count);
  made->setEighths(eighths);
  made->setEstimatedSecs(estimated);
  made->setActualSecs(actual);
  return made;
}

// Scenes by shoot day, in day order (numbers by value, no day first), each
// day closed by its subtotal, and the total at the end.
TEST(KLReport, ScenesGroupedByShootDay) {
  KLSceneTimingsDocument document;
  document.setProgramName("Feature");
  // The totals can be followed from here: 8 + 12 + 4 + 3 is 27 eighths, or 3 3/8 pages; 60 + 90 +
  // 30 + 10 is 190 seconds, or 03:10; 70 + 80 + 31 + 0 is 181 seconds, or 03:01.
  document.setSceneTimings({scene("2", "2", 1, 8, 60, 70), scene("10", "10", 2, 12, 90, 80),
                            scene("1", "2", 1, 4, 30, 31), scene("5", nullptr, 1, 3, 10, 0)});
  const KLReport report = document.report(document.scenesInAllScenesOrder(), kNow);
  EXPECT_EQ(report.title, "Scene Timings: Feature");
  EXPECT_EQ(report.details.last(),
            (std::pair<QString, QString>("Totals", "4 of 4 rows shown; 5 scenes, 3 3/8 pages; estimated 03:10, "
                                                   "actual 03:01, assembled 00:00")));
  QStringList lines;
  for (const KLReport::Row& row : report.rows) {
    // The row's kind is used as an index, so these words must stand in the order of the enum's
    // values.
    const char* kinds[] = {"item", "heading", "subtotal", "total"};
    lines << QString(kinds[int(row.kind)]) + ": " + row.cells.join('|');
  }
  // A difference of zero is signed with an en space.
  EXPECT_EQ(lines.join('\n'), QString::fromUtf8(QStringList({
                       "heading: No shoot day",
                       "item: 1|5|3/8|00:10|00:00||||",
                       "subtotal: No day|1 scene|3/8|00:10|00:00|00:00|\u2002 00:00||",
                       "heading: Shoot day 2",
                       "item: 2|1|4/8|00:30|00:31|||2|",
                       "item: 3|2|1 0/8|01:00|01:10|||2|",
                       "subtotal: Day 2|2 scenes|1 4/8|01:30|01:41|00:00|\u2002 00:00||",
                       "heading: Shoot day 10",
                       "item: 4|10|1 4/8|01:30|01:20|||10|",
                       "subtotal: Day 10|2 scenes|1 4/8|01:30|01:20|00:00|\u2002 00:00||",
                       "total: Total|5 scenes|3 3/8|03:10|03:01|00:00|\u2002 00:00||",
                   }).join('\n').toUtf8()));

  // With a column of scene counts, the counts go there.
  KLDurationFormatter duration;
  // The formatter is passed by address and has to outlive the columns that point to it. A null one
  // leaves the value as it is, as for the counts and names here.
  const QList<KLReport::Column> columns = {{"sceneCount", "Scenes", "sceneCount", nullptr, false},
                                           {"sceneName", "Scene(s)", "sceneName", nullptr, false},
                                           {"actualSecs", "Act. Time", "actualSecs", &duration, false}};
  const KLReport counted = document.report(columns, document.scenesInAllScenesOrder(), kNow);
  EXPECT_EQ(counted.columnTitles, QStringList({"Scenes", "Scene(s)", "Act. Time"}));
  // The label takes the first column: the total's count is under "Scene(s)"
  // only when no column counts scenes.
  EXPECT_EQ(counted.rows.last().cells, QStringList({"Total", "", "03:01"}));
  // Row 2 is the first subtotal, after the heading and the single item of the group with no day.
  EXPECT_EQ(counted.rows[2].cells, QStringList({"No day", "", "00:00"}));
  // With the name first and the count second, the label no longer covers the count, so the total
  // of 5 appears.
  const QList<KLReport::Column> countFirst = {columns[1], columns[0]};
  EXPECT_EQ(document.report(countFirst, document.scenesInAllScenesOrder(), kNow).rows.last().cells, QStringList({"Total", "5"}));
}

}  // namespace
