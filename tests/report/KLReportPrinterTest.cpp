/*
 * Prints small reports to PDF in a temporary folder and judges the result from outside: pdftotext
 * turns the file back into text, which is searched for cells, headings and page numbers. Column
 * widths are also compared directly with font metrics. The tests share one six-column report
 * shape, so the cells of a row must follow the order of its titles. The cancel test does without
 * pdftotext, because it looks only at the flags and at the files in the folder.
 */
#include "KLTestResources.h"
#include "report/KLReportPrinter.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The text of a PDF's pages (all of them without `page`), as pdftotext
// reads it, and how many pages it has.
QString pdfText(const QString& path, int page = 0) {
  QProcess pdftotext;
  // -layout keeps cells that sit side by side on one text line. Pages count from 1, which leaves 0
  // free to mean the whole file.
  QStringList arguments = {"-layout"};
  if (page > 0) arguments << "-f" << QString::number(page) << "-l" << QString::number(page);
  pdftotext.start("pdftotext", arguments << path << "-");
  // False on a failed start as well as on a timeout. A fatal ASSERT would not compile here, since
  // the function returns a value.
  EXPECT_TRUE(pdftotext.waitForFinished(60000));
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// pdftotext ends each page with a form feed, so three pages give three of them and no output
// counts as zero pages.
int pdfPages(const QString& path) { return int(pdfText(path).count(QLatin1Char('\f'))); }

#define KL_REQUIRE_PDFTOTEXT() \
  KL_REQUIRE(!QStandardPaths::findExecutable("pdftotext").isEmpty(), std::string("pdftotext (Debian package poppler-utils)"))

// A report of notes: timecode columns beside a description column.
KLReport notesReport(const QList<QStringList>& rows) {
  KLReport report;
  report.title = "Editor Notes: Reel 4";
  report.details = {{"Program", "Reel 4"}};
  report.columnTitles = {"#", "Pgm TC In", "Pgm TC Out", "Kind", "Description", "Src TC In"};
  for (const QStringList& cells : rows) report.rows.append({KLReport::RowKind::Item, cells});
  return report;
}

// words(2, "END") gives "word0 word1 END". Finding the distinct last word shows that the text was
// not cut short.
QString words(int count, const char* last) {
  QString text;
  for (int i = 0; i < count; ++i) text += QStringLiteral("word%1 ").arg(i % 1000);
  return text + QLatin1String(last);
}

TEST(KLReportPrinter, TimecodeColumnsAreNeverNarrowerThanATimecode) {
  KL_REQUIRE_PDFTOTEXT();
  // A description long enough to want the whole page, in a wide and a
  // narrow page: the timecodes keep their width either way and text wraps.
  const KLReport report = notesReport({{"1", "10:00:00;04", "10:00:02;00", "VFX", words(400, "LASTWORD"), "23:59:59;29"},
                                       {"2", "10:00:05;00", "10:00:06;00", "Sound", "short", ""}});
  QTemporaryDir folder;
  const QString path = folder.filePath("report.pdf");
  KLError error;
  ASSERT_TRUE(KLReportPrinter::writePdf(report, path, &error)) << error.description.toStdString();
  // Used only for measuring. The metrics and the column widths both come from it, so they share
  // one unit: at 300 to the inch, the widths tried are 10 and 3 inches.
  QPdfWriter writer(folder.filePath("measure.pdf"));
  writer.setResolution(300);
  const QFontMetricsF metrics(KLReportPrinter::tableFont(), &writer);
  for (const qreal width : {3000.0, 900.0}) {
    SCOPED_TRACE(width);
    const QList<qreal> widths = KLReportPrinter::columnWidths(report, writer, width);
    ASSERT_EQ(widths.size(), 6);
    for (const int column : {1, 2, 5}) EXPECT_GT(widths[column], metrics.horizontalAdvance("10:00:00;04")) << column;
    EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0.0), width + 0.5);
  }
  const QString text = pdfText(path);
  // A timecode wrapped inside its cell would be split over two text lines and not be found.
  for (const char* timecode : {"10:00:00;04", "10:00:02;00", "23:59:59;29", "10:00:05;00"})
    EXPECT_TRUE(text.contains(QLatin1String(timecode))) << timecode << " in " << text.toStdString();
  EXPECT_TRUE(text.contains("LASTWORD"));
  EXPECT_EQ(pdfPages(path), 1);
}

TEST(KLReportPrinter, ARowTallerThanAPageContinuesOnTheNextPages) {
  KL_REQUIRE_PDFTOTEXT();
  QString lines;
  for (int i = 0; i < 400; ++i) lines += QStringLiteral("line %1 of a long note\n").arg(i);
  const KLReport report = notesReport({{"1", "01:00:00:00", "01:00:01:00", "VFX", "before", ""},
                                       {"2", "01:00:01:00", "01:00:02:00", "Text", lines + "THE END", ""},
                                       {"3", "01:00:02:00", "01:00:03:00", "VFX", "after", ""}});
  QTemporaryDir folder;
  const QString path = folder.filePath("tall.pdf");
  std::vector<std::pair<qsizetype, qsizetype>> heard;
  ASSERT_TRUE(KLReportPrinter::writePdf(report, path, nullptr, [&heard](qsizetype done, qsizetype all) {
    heard.emplace_back(done, all);
    return true;
  }));
  const int pages = pdfPages(path);
  EXPECT_GE(pages, 4);
  const QString all = pdfText(path);
  // Every line once, in order, and the rows around it.
  qsizetype at = all.indexOf("before");
  ASSERT_GE(at, 0);
  for (int i = 0; i < 400; ++i) {
    const qsizetype found = all.indexOf(QStringLiteral("line %1 of a long note").arg(i), at);
    ASSERT_GT(found, at) << i;
    at = found;
  }
  EXPECT_GT(all.indexOf("THE END"), at);
  EXPECT_GT(all.indexOf("after"), all.indexOf("THE END"));
  // The headings and the page number on every page.
  for (int page = 1; page <= pages; ++page) {
    const QString text = pdfText(path, page);
    EXPECT_TRUE(text.contains("Pgm TC In")) << page;
    // Without multiline mode, $ stands at the end of the page's text, so the number must come
    // last; \s* takes up the closing line breaks and form feed, and \b keeps page 2 from matching
    // "12".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b%1\\s*$").arg(page)).match(text).hasMatch()) << page;
  }
  ASSERT_FALSE(heard.empty());
  // Progress counts rows, not pages: it ends at 3 of 3 although the middle row spans several
  // pages.
  EXPECT_EQ(heard.back(), std::make_pair(qsizetype(3), qsizetype(3)));
}

TEST(KLReportPrinter, CancelKeepsTheFileThatWasThere) {
  QList<QStringList> rows;
  for (int i = 0; i < 500; ++i) rows.append({QString::number(i + 1), "01:00:00:00", "01:00:01:00", "VFX", "note", ""});
  const KLReport report = notesReport(rows);
  QTemporaryDir folder;
  const QString path = folder.filePath("kept.pdf");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  int calls = 0;
  bool cancelled = false;
  KLError error;
  // The callback answers true twice and false on the third call, which cancels. A count of exactly
  // 3 shows it is not asked again.
  EXPECT_FALSE(KLReportPrinter::writePdf(
      report, path, &error, [&calls](qsizetype, qsizetype) { return ++calls < 3; }, &cancelled));
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(calls, 3);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"kept.pdf"}));  // nothing left behind
}

}  // namespace
