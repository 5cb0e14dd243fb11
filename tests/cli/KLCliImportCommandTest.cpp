#include "KLCliRun.h"
#include "KLTestPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(KLCliImportCommand, ImportsSavesAndRefusesToOverwrite) {
  QTemporaryDir folder;
  const QString xml = folder.filePath("reel.xml");
  QFile file(xml);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<xmeml><sequence><name>Reel</name><timecode><rate><ntsc>FALSE</ntsc><timebase>25</timebase></rate>"
             "<frame>90000</frame></timecode><media><video><track><generatoritem><name>Text</name><start>0</start>"
             "<end>25</end><effect><parameter><parameterid>str</parameterid><value>Hello</value></parameter>"
             "</effect></generatoritem></track></video></media></sequence></xmeml>");
  file.close();

  const CliRun imported = cli({"import", xml});
  EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
  EXPECT_EQ(imported.out, "program name: Reel\nprogram start: 01:00:00:00 (25.00)\nnotes: 1\nsaved: " +
                              folder.filePath("reel.klnotes") + "\n");
  EXPECT_TRUE(cli({"info", folder.filePath("reel.klnotes")}).out.contains("notes: 1"));

  const CliRun again = cli({"import", xml});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.err.contains("give --force")) << again.err.toStdString();
  EXPECT_EQ(cli({"import", xml, "--force"}).status, 0);

  QFile broken(folder.filePath("broken.xml"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("<xmeml>\n<sequence>\n</xmeml>\n");
  broken.close();
  const CliRun failed = cli({"import", broken.fileName(), "-o", folder.filePath("out.klnotes")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.contains("The file 'broken.xml' could not be imported: line 3:")) << failed.err.toStdString();
  EXPECT_FALSE(QFile::exists(folder.filePath("out.klnotes")));
  EXPECT_EQ(cli({"import", "--help"}).status, 0);

  // Saved, with what the file did not give said on standard error.
  QFile late(folder.filePath("late.xml"));
  ASSERT_TRUE(late.open(QIODevice::WriteOnly));
  late.write("<xmeml><sequence><media><video><track><generatoritem><name>Text</name><start>100</start><end>125</end>"
             "</generatoritem></track></video></media><name>Late</name></sequence></xmeml>");
  late.close();
  const CliRun warned = cli({"import", late.fileName()});
  EXPECT_EQ(warned.status, 0);
  EXPECT_TRUE(warned.out.contains("program name: Late\nprogram start: 01:00:00:00 (23.98 NDF)")) << warned.out.toStdString();
  EXPECT_TRUE(warned.err.contains("kinoloom-cli: warning: The sequence gives neither a timecode nor a frame rate"))
      << warned.err.toStdString();
}

}  // namespace
