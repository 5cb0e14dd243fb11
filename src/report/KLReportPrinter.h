#pragma once

// KLReportPrinter: lays out a KLReport on pages and prints it, to a printer
// or to a PDF file.
//
// - Pages are landscape (the tables are wide), A4, or US Letter where the
//   locale's measurement system is imperial; margins of 15 mm.
// - The first page starts with the title and the details; the table's
//   column headings head every page, and each page is numbered at its foot.
// - Columns: a column whose every text fits in a short width (timecodes,
//   numbers, durations, page counts) is as wide as its widest text and never
//   wraps; the other columns share the rest of the page by what they hold,
//   their text wrapping between words (anywhere in a word longer than the
//   column). Line breaks in a text are kept.
// - The work is linear in the rows and in the length of their texts: the
//   widths are measured once, each row is laid out once, with one set of
//   font metrics, and drawn as the pages fill. A row taller than what is
//   left of a page goes to the next page; one taller than a whole page
//   continues across pages.
// - `progress`, when given, hears the rows done and the rows in all, after
//   each few rows; it returns false to cancel. A cancelled print returns
//   false; a printer's job should then be aborted.
// - writePdf() writes the file atomically: an existing file is replaced only
//   once the whole report is written; on failure or cancel it is kept (a
//   cancel sets `cancelled`, with no error), and an error names the file.
//
// Needs a GUI application object (fonts); the command-line tool makes one on
// the offscreen platform for PDF.

#include "documents/KLReport.h"
#include "platform/KLError.h"

#include <QFont>
#include <QList>
#include <QPageLayout>

#include <functional>

class QPaintDevice;
class QPagedPaintDevice;

class KLReportPrinter {
 public:
  using Progress = std::function<bool(qsizetype rowsDone, qsizetype rowsInAll)>;

  static QPageLayout defaultPageLayout();
  // The font of the table's text; headings and totals are its bold.
  static QFont tableFont();
  // The widths of the report's columns on a page `width` wide, in the units
  // of `device` (padding included).
  static QList<qreal> columnWidths(const KLReport& report, QPaintDevice& device, qreal width);
  // Prints on `device` (a printer, or a PDF writer) with its page layout;
  // false when cancelled.
  static bool print(const KLReport& report, QPagedPaintDevice& device, const Progress& progress = {});
  static bool writePdf(const KLReport& report, const QString& path, KLError* error, const Progress& progress = {},
                       bool* cancelled = nullptr);
};
