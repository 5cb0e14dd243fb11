#include "documents/KLEditorNotesDocument.h"
#include "documents/KLSceneTimingsDocument.h"

#include "KLCliRun.h"
#include "KLTestPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class KLCliDocumentCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KLEditorNotesDocument notes;
    notes.setProgramName("Reel 1");
    notes.setProgramDescrip("two\nlines");
    auto note = std::make_shared<KLEditorNote>();
    note->setPgmInTC(KLTimecode::timecodeWithString(std::string_view("01:00:00:00"), 24, true, false));
    note->setPgmOutTC(KLTimecode::timecodeWithString(std::string_view("01:00:01:00"), 24, true, false));
    note->setElementType("VFX");
    note->setTitle("Sky \"warm\"");
    notes.setEditorNotes({note});
    ASSERT_TRUE(notes.writeToFile(path("a.klnotes"), {}, nullptr));

    KLSceneTimingsDocument scenes;
    auto scene = std::make_shared<KLSceneTiming>();
    scene->setSceneName("12/13");
    scene->setActualSecs(100);
    scene->setAssembledSecs(95);
    scenes.setSceneTimings({scene});
    ASSERT_TRUE(scenes.writeToFile(path("s.klscenes"), {}, nullptr));
  }
  QString path(const QString& name) const { return folder.filePath(name); }
  QTemporaryDir folder;
};

TEST_F(KLCliDocumentCommandTest, Info) {
  const CliRun notes = cli({"info", path("a.klnotes")});
  EXPECT_EQ(notes.status, 0);
  EXPECT_EQ(notes.out,
            "kind: editor notes\nprogram name: Reel 1\ndescription: two\\nlines\nprogram start: 01:00:00:00\n"
            "format: 23.98 NDF\nnotes: 1\n");
  const CliRun scenes = cli({"info", path("s.klscenes")});
  EXPECT_EQ(scenes.out, "kind: scene timings\nprogram name: \ndescription: \nscenes: 1\n");
}

TEST_F(KLCliDocumentCommandTest, ExportInBothModesAndDisplayFormats) {
  const CliRun excel = cli({"export", path("a.klnotes")});
  EXPECT_EQ(excel.status, 0);
  EXPECT_EQ(excel.out.split('\n')[1],
            "\"1\"\t\"01:00:00:00\"\t\"01:00:01:00\"\t\"00:00:01:00\"\t\"VFX\"\t\"\"\t\"Sky \"\"warm\"\"\"\t\"\"\t\"\"\t\"\"");
  const CliRun pulldown = cli({"export", path("a.klnotes"), "--plain", "--display", "29.97 DF", "--out-is-last-frame",
                               "--duration-in-frames"});
  EXPECT_EQ(pulldown.out.split('\n')[1], "1\t01:00:00;00\t01:00:00;29\t30\tVFX\t\tSky \"warm\"\t\t\t");

  ASSERT_EQ(cli({"export", path("s.klscenes"), "--plain", "-o", path("out.txt")}).status, 0);
  QFile out(path("out.txt"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(out.readAll()),
            "#\tScene(s)\tPages\tEst. Time\tAct. Time\tAsm. Time\tDifference\tShoot Day\tNotes\n"
            "1\t12/13\t\t\t01:40\t01:35\t" + QString(QChar(0x2212)) + " 00:05\t\t\n");
}

TEST_F(KLCliDocumentCommandTest, Refusals) {
  const CliRun offered = cli({"export", path("a.klnotes"), "--display", "25.00 (PAL conform)"});
  EXPECT_EQ(offered.status, 2);
  EXPECT_TRUE(offered.err.contains("offered: \"23.98 NDF\", \"25.00\", \"29.97 NDF\", \"29.97 DF\"")) << offered.err.toStdString();
  EXPECT_EQ(cli({"export", path("s.klscenes"), "--duration-in-frames"}).status, 2);
  const CliRun missing = cli({"info", path("missing.klnotes")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.contains("The file 'missing.klnotes' could not be opened")) << missing.err.toStdString();
  QFile bad(path("bad.klnotes"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<plist><array/></plist>");
  bad.close();
  const CliRun wrong = cli({"export", path("bad.klnotes")});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_TRUE(wrong.err.contains("the root is an array, not a dictionary"));
  EXPECT_EQ(cli({"export", path("unknown.txt")}).status, 1);
  EXPECT_EQ(cli({"info"}).status, 2);
  EXPECT_EQ(cli({"info", "--help"}).status, 0);
  EXPECT_EQ(cli({"export", "--help"}).status, 0);
}

}  // namespace
