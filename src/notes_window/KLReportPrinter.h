#pragma once

// KLReportPrinter: lays out a KLReport on pages with Qt's text layout and
// prints it, to a printer or to a PDF file.
//
// - Pages are landscape (the tables are wide), A4, or US Letter where the
//   locale's measurement system is imperial; margins of 15 mm.
// - The text layout breaks the table across pages, repeats its column
//   headings at the top of each page and numbers the pages at their foot.
// - writePdf() writes the file atomically: an existing file is replaced only
//   once the whole report is written; on failure it is kept and the error
//   names the file.
//
// Needs a GUI application object (fonts); the command-line tool makes one on
// the offscreen platform for PDF.

#include "documents/KLReport.h"
#include "platform/KLError.h"

#include <QPageLayout>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

class KLReportPrinter {
 public:
  static QPageLayout defaultPageLayout();
  // The report as a text document, ready for printing.
  static std::unique_ptr<QTextDocument> textDocument(const KLReport& report);
  // Prints on `device` (a printer, or a PDF writer) with its page layout.
  static void print(const KLReport& report, QPagedPaintDevice& device);
  static bool writePdf(const KLReport& report, const QString& path, KLError* error);
};
