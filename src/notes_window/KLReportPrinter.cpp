/*
 * Turns a report's HTML into a text document and prints it on a paged device. Every output goes
 * through print(); writePdf() supplies a PDF writer on top of an atomic file.
 */
#include "KLReportPrinter.h"

#include "documents/KLDocument.h"
#include "platform/KLAtomicFile.h"

#include <QFont>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

QPageLayout KLReportPrinter::defaultPageLayout() {
  // Qt has a separate value for the UK imperial system, so that one gets A4.
  const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
  return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Landscape,
                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

std::unique_ptr<QTextDocument> KLReportPrinter::textDocument(const KLReport& report) {
  auto document = std::make_unique<QTextDocument>();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.5);
  document->setDefaultFont(font);
  document->setHtml(report.toHtml());
  return document;
}

void KLReportPrinter::print(const KLReport& report, QPagedPaintDevice& device) {
  // The text document pages itself to the device's page and numbers the
  // pages; its layout follows the device's resolution.
  textDocument(report)->print(&device);
}

bool KLReportPrinter::writePdf(const KLReport& report, const QString& path, KLError* error) {
  KLAtomicFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = KLDocument::fileError(path, file.errorString(), false);
    return false;
  }
  {
    // The inner scope destroys the writer before commit(), so nothing still uses the file when it
    // is put in place.
    QPdfWriter writer(&file);
    writer.setPageLayout(defaultPageLayout());
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Kinoloom"));
    // Set before print(), as the layout depends on it: at 300 dots per inch a 15 mm margin is
    // about 177 dots.
    writer.setResolution(300);
    print(report, writer);
  }
  if (!file.commit()) {
    if (error) *error = KLDocument::fileError(path, file.errorString(), false);
    return false;
  }
  return true;
}
