/*
 * Takes a scene-timings document through its file format and its tab-delimited text, with no
 * window. Files are written to a temporary folder and read back, either by the document itself or
 * as a bare property list that shows which keys were stored. Hand-written files cover missing
 * values and values of the wrong type or size. The text cases pass rows to the document
 * explicitly, so the caller decides which rows appear and in what order.
 */
#include "documents/KLSceneTimingsDocument.h"

#include "KLTestPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

KLSceneTimingPtr scene(const QString& name, const QString& day = {}) {
  auto s = std::make_shared<KLSceneTiming>();
  // Only a null string leaves the field unset; an empty one would be set. The round trip depends
  // on this difference.
  if (!name.isNull()) s->setSceneName(name);
  if (!day.isNull()) s->setShootingDay(day);
  return s;
}

TEST(KLSceneTimingsDocument, RoundTripOfSetAndUnsetFields) {
  QTemporaryDir folder;
  KLSceneTimingsDocument document;
  EXPECT_EQ(document.programName(), "");
  auto grouped = scene("12/13/14", "3");
  grouped->setSceneCount(5);
  grouped->setEighths(13);
  grouped->setEstimatedSecs(125);
  grouped->setAssembledSecs(95);
  grouped->setActualSecs(100);
  auto notesOnly = scene("7");
  notesOnly->setNotes("pickup needed");
  auto unnamed = scene(QString(), "1");
  unnamed->setEighths(0);
  document.setSceneTimings({grouped, notesOnly, unnamed});
  const QString path = folder.filePath("s.klscenes");
  ASSERT_TRUE(document.writeToFile(path, {}, nullptr));

  QString error;
  const auto root = KLPropertyList::readFile(path, &error);
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->contains("ProgramDescription"));
  const auto rows = root->value("SceneTimings").toList();
  // A row stores just the fields that were set. The zero page count of the third scene is a set
  // value, so its key is written.
  EXPECT_EQ(rows[1].value<KLPropertyListDictionary>().keys(), (QStringList{"SceneName", "Notes"}));
  EXPECT_EQ(rows[2].value<KLPropertyListDictionary>().keys(), (QStringList{"ShootingDay", "PagesInEighths"}));

  KLSceneTimingsDocument read;
  ASSERT_TRUE(read.readFromFile(path, {}, nullptr));
  ASSERT_EQ(read.sceneTimings().size(), 3);
  EXPECT_EQ(read.sceneTimings()[0]->sceneCount(), 3);  // from the name, not the edited 5
  EXPECT_EQ(read.sceneTimings()[0]->assembledOverActualSecs(), -5);
  EXPECT_EQ(read.sceneTimings()[1]->notes(), "pickup needed");
  EXPECT_FALSE(read.sceneTimings()[1]->actualSecs());
  EXPECT_EQ(read.sceneTimings()[2]->sceneCount(), 0);
  EXPECT_EQ(read.sceneTimings()[2]->eighths(), 0);
  // The lists are equal although the grouped scene counts 5 in one document and 3 in the other,
  // because the scene count is not part of what is stored.
  EXPECT_TRUE(read.propertyList() == document.propertyList());
}

TEST(KLSceneTimingsDocument, ReadingMissingAndRefusedValues) {
  QTemporaryDir folder;
  const QString path = folder.filePath("r.klscenes");
  // The file object closes when the lambda returns, so the text is on disk before the document
  // reads it. A failed ASSERT leaves only the lambda, not the test.
  const auto write = [&](const QByteArray& body) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist version=\"1.0\"><dict>" + body + "</dict></plist>");
  };
  write("<key>SceneTimings</key><array><dict><key>SceneName</key><string>2</string></dict></array>");
  KLSceneTimingsDocument document;
  // A name set beforehand shows that reading replaces it even when the file has none.
  document.setProgramName("before");
  ASSERT_TRUE(document.readFromFile(path, {}, nullptr));
  EXPECT_TRUE(document.programName().isNull());  // missing: unset
  EXPECT_EQ(document.sceneTimings().size(), 1);

  // The string "90" is not converted to a number: the whole read fails, and the message counts
  // rows from 1.
  write("<key>SceneTimings</key><array><dict><key>TimeActualSecs</key><string>90</string></dict></array>");
  KLError error;
  EXPECT_FALSE(document.readFromFile(path, {}, &error));
  EXPECT_EQ(error.description,
            "The file 'r.klscenes' could not be opened: \"TimeActualSecs\" of row 1 is a string, not an integer");
  // The value is a proper integer but does not fit in 32 bits, so it is refused, not cut down.
  write("<key>SceneTimings</key><array><dict><key>PagesInEighths</key><integer>99999999999</integer></dict></array>");
  EXPECT_FALSE(document.readFromFile(path, {}, &error));
  EXPECT_TRUE(error.description.contains("outside")) << error.description.toStdString();
  EXPECT_EQ(document.sceneTimings().size(), 1);
}

TEST(KLSceneTimingsDocument, TextWithoutAWindow) {
  KLSceneTimingsDocument document;
  auto ten = scene("10", "2");
  ten->setEighths(13);
  ten->setEstimatedSecs(125);
  ten->setActualSecs(100);
  ten->setAssembledSecs(95);
  auto two = scene("2", "1");
  two->setActualSecs(30);  // no assembled time: columns 6 and 7 empty
  two->setNotes("tab\there");
  document.setSceneTimings({ten, two});
  // Negative differences are printed with the minus sign U+2212, not with a hyphen.
  const QString minus = QString(QChar(0x2212));
  // Scene 10 was added first, but its shoot day is 2, so scene 2 of day 1 leads. Its 13 eighths
  // read as 1 5/8, 125 seconds as 02:05, and 95 - 100 as minus five seconds.
  EXPECT_EQ(document.tabDelimitedText(document.scenesInAllScenesOrder(), false),
            "#\tScene(s)\tPages\tEst. Time\tAct. Time\tAsm. Time\tDifference\tShoot Day\tNotes\n"
            "1\t2\t\t\t00:30\t\t\t1\ttab\there\n"
            "2\t10\t1 5/8\t02:05\t01:40\t01:35\t" + minus + " 00:05\t2\t\n");
  // In this form the tab inside the notes becomes a space and the cell is quoted; the plain form
  // above leaves the tab as typed.
  const QString excel = document.tabDelimitedText(document.scenesInAllScenesOrder(), true);
  EXPECT_TRUE(excel.contains("\"tab here\"")) << excel.toStdString();
  KLSceneTimingsDocument empty;
  // With no rows the header line is still written.
  EXPECT_EQ(empty.tabDelimitedText({}, false).count('\n'), 1);
  // The rows given, in their order, numbered among themselves.
  EXPECT_TRUE(document.tabDelimitedText({ten}, false).endsWith("1\t10\t1 5/8\t02:05\t01:40\t01:35\t" + minus + " 00:05\t2\t\n"));
  // A difference past 32 bits is printed whole.
  auto edges = scene("3", "1");
  // The difference is -4294967295 seconds, or 71582788 minutes and 15 seconds; minutes are not
  // carried over into hours.
  edges->setActualSecs(std::numeric_limits<int>::max());
  edges->setAssembledSecs(std::numeric_limits<int>::min());
  EXPECT_TRUE(document.tabDelimitedText({edges}, false).endsWith("\t" + minus + " 71582788:15\t1\t\n"))
      << document.tabDelimitedText({edges}, false).toStdString();
}

}  // namespace
