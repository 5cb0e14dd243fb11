/*
 * Draws a report in one forward pass over its rows. columnWidths() first measures the column texts
 * and divides the page width; PageWriter takes those widths and moves a cursor, y_, down the page,
 * starting a new page when the next piece does not fit. Each text becomes a CellLayout, wrapped
 * once and drawable from any line, which lets a row continue on the next page. print() ties a
 * painter to the writer, and writePdf() runs print() into a file that is committed only after a
 * finished run. PageWriter's positions and widths are in device units.
 */
#include "KLReportPrinter.h"

#include "documents/KLDocument.h"
#include "platform/KLAtomicFile.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Row = KLReport::Row;
using RowKind = KLReport::RowKind;

const QColor kHeadShade(0xe8, 0xe8, 0xe8);
const QColor kHeadingShade(0xf4, 0xf4, 0xf4);
const QColor kRule(0x99, 0x99, 0x99);

// How often the progress is told, in rows.
constexpr qsizetype kProgressRows = 32;

// A column no wider than this share of the page, or than this many
// characters, keeps its texts on one line: a timecode never wraps.
constexpr qreal kShortColumnShare = 0.14;
constexpr qreal kShortColumnCharacters = 14;
// A word of a wrapping column asks for at most this share of the page.
constexpr qreal kLongestWordShare = 0.22;

// Text as the layout takes it: line breaks as Unicode line separators.
QString layoutText(const QString& text) {
  QString out = text;
  // The pair must become one character first, or the loop below would turn it into two separators
  // and add an empty line.
  out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  for (QChar& c : out)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QChar::LineSeparator;
  return out;
}

// The widest line of a text, and its widest word.
struct TextWidths {
  qreal line = 0;
  qreal word = 0;
};

// Both loops run one step past the end, so the last line and the last word are closed without
// needing a separator after them. "ab\ncd e" gives the lines "ab" and "cd e" and the words "ab",
// "cd" and "e".
TextWidths measure(const QString& text, const QFontMetricsF& metrics) {
  TextWidths widths;
  qsizetype lineStart = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i <= size; ++i) {
    if (i < size && text[i] != QLatin1Char('\n') && text[i] != QLatin1Char('\r')) continue;
    const QStringView line = QStringView(text).mid(lineStart, i - lineStart);
    widths.line = std::max(widths.line, metrics.horizontalAdvance(line.toString()));
    qsizetype wordStart = 0;
    for (qsizetype j = 0; j <= line.size(); ++j) {
      if (j < line.size() && !line[j].isSpace()) continue;
      if (j > wordStart) widths.word = std::max(widths.word, metrics.horizontalAdvance(line.mid(wordStart, j - wordStart).toString()));
      wordStart = j + 1;
    }
    lineStart = i + 1;
  }
  return widths;
}

// One text laid out in a width: its lines, drawn from any of them on.
class CellLayout {
 public:
  // The font is resolved against the device, so heights come out in its units. Lines are stacked
  // from 0, and the final y is the height of the whole text.
  CellLayout(const QString& text, const QFont& font, QPaintDevice* device, qreal width)
      : layout_(layoutText(text), font, device) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);
    layout_.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout_.endLayout();
    height_ = y;
  }

  qreal height() const { return height_; }
  int lineCount() const { return layout_.lineCount(); }
  // One past the last line gives the full height, so lineTop(n + 1) is also the bottom of line n.
  // Three lines of 10 have tops 0, 10 and 20, and lineTop(3) is 30.
  qreal lineTop(int line) const { return line < lineCount() ? layout_.lineAt(line).y() : height_; }

  // Draws lines from `first` on while they end within `room`, their top at
  // `top`; gives the first line not drawn.
  int draw(QPainter& painter, QPointF topLeft, int first, qreal room) const {
    const qreal start = lineTop(first);
    int line = first;
    for (; line < lineCount(); ++line) {
      const QTextLine text = layout_.lineAt(line);
      if (text.y() + text.height() - start > room) break;
      // QTextLine::draw() adds the line's own position, so the start is taken off: a first line at
      // 20 drawn with its top at 5 gets 5 - 20, and lands at 5.
      text.draw(&painter, QPointF(topLeft.x(), topLeft.y() - start));
    }
    return line;
  }

 private:
  QTextLayout layout_;
  qreal height_ = 0;
};

// Lays the report out on the device's pages as it goes.
class PageWriter {
 public:
  PageWriter(const KLReport& report, QPagedPaintDevice& device, QPainter& painter)
      : report_(report),
        device_(device),
        painter_(painter),
        regular_(KLReportPrinter::tableFont()),
        bold_(regular_),
        title_(regular_) {
    bold_.setBold(true);
    title_.setBold(true);
    title_.setPointSizeF(regular_.pointSizeF() * 1.5);
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    pageWidth_ = paint.width();
    pageHeight_ = paint.height();
    const QFontMetricsF metrics(regular_, &device);
    padding_ = std::max<qreal>(1, metrics.height() * 0.25);
    // The page number takes one line spacing at the very foot; the other 0.8 keeps the table clear
    // of it.
    footer_ = metrics.lineSpacing() * 1.8;
    widths_ = KLReportPrinter::columnWidths(report, device, pageWidth_);
    // One entry more than there are columns: the last is the table's right edge. Widths 30, 50, 20
    // give 0, 30, 80, 100.
    lefts_.reserve(widths_.size() + 1);
    qreal x = 0;
    for (const qreal width : widths_) {
      lefts_.append(x);
      x += width;
    }
    lefts_.append(x);
    rule_ = QPen(kRule, std::max<qreal>(1, device.logicalDpiX() / 144.0));
  }

  bool run(const KLReportPrinter::Progress& progress) {
    page_ = 1;
    y_ = 0;
    drawTitle();
    drawHeadings();
    const qsizetype rows = report_.rows.size();
    for (qsizetype i = 0; i < rows; ++i) {
      // With 70 rows the callback hears 0, 32 and 64 here, then 70 after the loop; a false from
      // that last call still counts as a cancel.
      if (progress && i % kProgressRows == 0 && !progress(i, rows)) return false;
      drawRow(report_.rows[i]);
    }
    // newPage() writes the footer of each page it leaves, so the last page needs its own.
    drawFooter();
    if (progress && !progress(rows, rows)) return false;
    return true;
  }

 private:
  qreal bottom() const { return pageHeight_ - footer_; }

  void newPage() {
    // The footer belongs to the page being left, so it is drawn before the device moves on and
    // before page_ is raised.
    drawFooter();
    device_.newPage();
    ++page_;
    y_ = 0;
    drawHeadings();
  }

  void drawFooter() {
    painter_.setFont(regular_);
    painter_.setPen(Qt::black);
    const QFontMetricsF metrics(regular_, &device_);
    painter_.drawText(QRectF(0, pageHeight_ - metrics.lineSpacing(), pageWidth_, metrics.lineSpacing()),
                      Qt::AlignRight | Qt::AlignBottom, QString::number(page_));
  }

  void drawTitle() {
    painter_.setPen(Qt::black);
    const CellLayout title(report_.title, title_, &device_, pageWidth_);
    title.draw(painter_, QPointF(0, y_), 0, bottom());
    y_ += title.height() + padding_ * 2;
    if (report_.details.isEmpty()) return;
    qreal labelWidth = 0;
    const QFontMetricsF boldMetrics(bold_, &device_);
    for (const auto& detail : report_.details)
      labelWidth = std::max(labelWidth, measure(detail.first, boldMetrics).line);
    // The label column is the widest label plus a gap, but at most a third of the page; a longer
    // label wraps. On a page 900 wide, a label of 400 gets 300.
    labelWidth = std::min(labelWidth + padding_ * 4, pageWidth_ / 3);
    for (const auto& [label, text] : report_.details) {
      const CellLayout left(label, bold_, &device_, labelWidth);
      const CellLayout right(text, regular_, &device_, pageWidth_ - labelWidth);
      const qreal height = std::max(left.height(), right.height());
      if (y_ + height > bottom()) break;  // details never fill a page
      left.draw(painter_, QPointF(0, y_), 0, height);
      right.draw(painter_, QPointF(labelWidth, y_), 0, height);
      y_ += height + padding_;
    }
    y_ += padding_ * 4;
  }

  void drawHeadings() {
    Row headings;
    headings.cells = report_.columnTitles;
    // Passing false for mayMove also makes drawCells() record the headings' height and bottom,
    // which the page-break tests rely on.
    drawCells(headings, bold_, kHeadShade, /*mayMove*/ false);
  }

  void drawRow(const Row& row) {
    switch (row.kind) {
      case RowKind::Heading:
        // value() gives an empty text when the row has no cell there, so a short row is accepted.
        drawSpanning(row.cells.value(0));
        return;
      case RowKind::Item:
        drawCells(row, regular_, QColor(), true);
        return;
      case RowKind::Subtotal:
        drawCells(row, bold_, QColor(), true);
        return;
      case RowKind::Total:
        drawCells(row, bold_, kHeadShade, true);
        return;
    }
  }

  // A heading across every column; it goes with the row after it.
  void drawSpanning(const QString& text) {
    const CellLayout cell(text, bold_, &device_, std::max<qreal>(1, lefts_.last() - 2 * padding_));
    const QFontMetricsF metrics(regular_, &device_);
    const qreal height = cell.height() + 2 * padding_;
    // Room for one line of the following row is asked for as well, so a heading is not left alone
    // at the foot. With bottom 1000, y_ 950, height 30, line spacing 15 and padding 4, the sum is
    // 1003 and the heading moves.
    if (y_ + height + metrics.lineSpacing() + 2 * padding_ > bottom() && !pageIsEmpty()) newPage();
    fillAndRule(QRectF(0, y_, lefts_.last(), height), kHeadingShade, {0, lefts_.last()});
    painter_.setPen(Qt::black);
    cell.draw(painter_, QPointF(padding_, y_ + padding_), 0, height);
    y_ += height;
  }

  // Empty means nothing under the column headings yet; a new page would then gain no room, so
  // callers do not ask for one. The 0.5 absorbs rounding.
  bool pageIsEmpty() const { return y_ <= headingsBottom_ + 0.5; }

  // One row of cells, split across pages when it is taller than a page.
  void drawCells(const Row& row, const QFont& font, const QColor& shade, bool mayMove) {
    std::vector<std::unique_ptr<CellLayout>> cells;
    cells.reserve(static_cast<std::size_t>(widths_.size()));
    qreal height = 0;
    for (qsizetype c = 0; c < widths_.size(); ++c) {
      // Keeps the line width positive when a column is narrower than its padding.
      cells.push_back(std::make_unique<CellLayout>(row.cells.value(c), font, &device_,
                                                   std::max<qreal>(1, widths_[c] - 2 * padding_)));
      height = std::max(height, cells.back()->height());
    }
    // A row that does not fit goes to the next page, unless no page would
    // hold it: then it starts here and continues there.
    const qreal rowHeight = height + 2 * padding_;
    // The last test uses the headings' height alone, as later pages carry no title. With bottom
    // 1000 and headings of 40, a row up to 960 high moves whole; a higher one is split by the loop
    // below.
    if (mayMove && y_ + rowHeight > bottom() && !pageIsEmpty() && rowHeight <= bottom() - headingsHeight_) newPage();
    // For each cell, the first line not drawn yet; it carries over from one page part to the next.
    std::vector<int> next(cells.size(), 0);
    for (;;) {
      const qreal room = bottom() - y_ - 2 * padding_;
      qreal drawn = 0;
      bool done = true;
      // What fits of each cell: whole lines, down to the lowest line drawn.
      std::vector<int> upTo(cells.size());
      // Lines are chosen before anything is drawn, because the box needs its height first and its
      // shade must lie under the text.
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const CellLayout& cell = *cells[c];
        const qreal start = cell.lineTop(next[c]);
        int line = next[c];
        while (line < cell.lineCount() && cell.lineTop(line + 1) - start <= room) ++line;
        // Taking the line anyway guarantees progress; otherwise a line higher than the room would
        // start new pages without end.
        if (line == next[c] && line < cell.lineCount() && pageIsEmpty()) ++line;  // a line taller than a page
        upTo[c] = line;
        drawn = std::max(drawn, cell.lineTop(line) - start);
        // The row ends only when every cell has run out. A cell that finished earlier draws
        // nothing more, but its column is still ruled on the next page.
        done = done && line >= cell.lineCount();
      }
      const qreal partHeight = drawn + 2 * padding_;
      fillAndRule(QRectF(0, y_, lefts_.last(), partHeight), shade, lefts_);
      painter_.setPen(Qt::black);
      // The room handed over is exactly the height of the chosen lines; the extra 0.01 keeps
      // rounding from dropping the last one.
      for (std::size_t c = 0; c < cells.size(); ++c)
        next[c] = cells[c]->draw(painter_, QPointF(lefts_[qsizetype(c)] + padding_, y_ + padding_), next[c],
                                 cells[c]->lineTop(upTo[c]) - cells[c]->lineTop(next[c]) + 0.01);
      if (!mayMove) headingsHeight_ = partHeight;
      y_ += partHeight;
      if (!mayMove) headingsBottom_ = y_;
      if (done) return;
      newPage();
    }
  }

  // Leaves the painter with the grey rule pen, so callers set black again before drawing text.
  // Edges are the x positions of the vertical rules: all columns for a row, just the two sides for
  // a spanning heading.
  void fillAndRule(const QRectF& box, const QColor& shade, const QList<qreal>& edges) {
    if (shade.isValid()) painter_.fillRect(box, shade);
    painter_.setPen(rule_);
    painter_.drawLine(QPointF(box.left(), box.top()), QPointF(box.right(), box.top()));
    painter_.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));
    for (const qreal x : edges) painter_.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
  }

  const KLReport& report_;
  QPagedPaintDevice& device_;
  QPainter& painter_;
  QFont regular_, bold_, title_;
  QPen rule_;
  qreal pageWidth_ = 0, pageHeight_ = 0, padding_ = 0, footer_ = 0;
  QList<qreal> widths_, lefts_;
  // Top of the next piece to draw, measured down from the top of the current page's print area.
  qreal y_ = 0;
  // On the first page this includes the title and details above the headings, unlike
  // headingsHeight_.
  qreal headingsBottom_ = 0;
  qreal headingsHeight_ = 0;
  int page_ = 1;
};

}  // namespace

QPageLayout KLReportPrinter::defaultPageLayout() {
  // Qt has a separate value for the UK imperial system, which therefore gets A4.
  const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
  return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Landscape,
                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

QFont KLReportPrinter::tableFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  // The hint steers the font matching to another sans serif where the named family is not
  // installed.
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.5);
  return font;
}

QList<qreal> KLReportPrinter::columnWidths(const KLReport& report, QPaintDevice& device, qreal width) {
  const qsizetype columns = report.columnTitles.size();
  QList<qreal> widths(columns, 0);
  // Without columns the even spread at the end would divide by zero.
  if (columns == 0) return widths;
  QFont bold = tableFont();
  bold.setBold(true);
  const QFontMetricsF regularMetrics(tableFont(), &device);
  const QFontMetricsF boldMetrics(bold, &device);
  // Twice the padding PageWriter leaves in a cell, plus one unit of slack so that a column's
  // widest line does not wrap through rounding. The two formulas must change together.
  const qreal padding = std::max<qreal>(1, regularMetrics.height() * 0.25) * 2 + 1;

  // The widest line and word of every column, headings included.
  std::vector<TextWidths> widest(static_cast<std::size_t>(columns));
  // A heading may wrap between its words: it asks for its widest word.
  for (qsizetype c = 0; c < columns; ++c) {
    const TextWidths heading = measure(report.columnTitles[c], boldMetrics);
    widest[std::size_t(c)] = {heading.word, heading.word};
  }
  for (const Row& row : report.rows) {
    // These rows are drawn across the whole table, so their length must not widen the first
    // column.
    if (row.kind == RowKind::Heading) continue;
    // Measured in the font drawRow() uses for the kind of row; bold text is usually wider.
    const QFontMetricsF& metrics = row.kind == RowKind::Item ? regularMetrics : boldMetrics;
    for (qsizetype c = 0; c < columns && c < row.cells.size(); ++c) {
      const TextWidths cell = measure(row.cells[c], metrics);
      TextWidths& column = widest[std::size_t(c)];
      column.line = std::max(column.line, cell.line);
      column.word = std::max(column.word, cell.word);
    }
  }

  // Short columns take their widest text; the others share what is left:
  // each its widest word (within reason), then the rest by what its widest
  // line still needs.
  std::vector<bool> isShort(static_cast<std::size_t>(columns));
  // On a narrow page the character count decides: with an average character of 6, a width of 1000
  // gives 140, but a width of 400 gives 84 rather than 56.
  const qreal shortWidth = std::max(width * kShortColumnShare, regularMetrics.averageCharWidth() * kShortColumnCharacters);
  qreal fixed = 0;
  for (qsizetype c = 0; c < columns; ++c) {
    const std::size_t i = std::size_t(c);
    isShort[i] = widest[i].line + padding <= shortWidth;
    if (isShort[i]) {
      widths[c] = widest[i].line + padding;
      fixed += widths[c];
    }
  }
  const qreal room = std::max<qreal>(0, width - fixed);
  qreal least = 0, most = 0;
  for (qsizetype c = 0; c < columns; ++c) {
    const std::size_t i = std::size_t(c);
    if (isShort[i]) continue;
    least += std::min(widest[i].word, width * kLongestWordShare) + padding;
    most += widest[i].line + padding;
  }
  for (qsizetype c = 0; c < columns; ++c) {
    const std::size_t i = std::size_t(c);
    if (isShort[i]) continue;
    const qreal low = std::min(widest[i].word, width * kLongestWordShare) + padding;
    const qreal high = widest[i].line + padding;
    // Every widest line fits, so the surplus is shared in proportion to them: lines of 200 and 100
    // in a room of 600 become 400 and 200.
    if (most <= room) {
      widths[c] = high + (room - most) * (most > 0 ? high / most : 0);
    } else if (least >= room) {
      // Not even the widest words fit, so all shrink by one factor: 500 and 300 in a room of 600
      // become 375 and 225.
      widths[c] = room * (least > 0 ? low / least : 0);
    } else {
      // In between, each column goes the same fraction of the way from low to high. Lows 100 and
      // 100, highs 500 and 300, room 500: the fraction is 300 / 600, giving 300 and 200. The
      // divisor is positive, as least < room < most here.
      widths[c] = low + (high - low) * (room - least) / (most - least);
    }
  }
  // Only short columns: the table still spans the page.
  if (room > 0 && most == 0) {
    const qreal spread = room / qreal(columns);
    for (qreal& column : widths) column += spread;
  }
  return widths;
}

bool KLReportPrinter::print(const KLReport& report, QPagedPaintDevice& device, const Progress& progress) {
  QPainter painter;
  if (!painter.begin(&device)) return true;  // the device says why (a printer's state)
  PageWriter writer(report, device, painter);
  const bool finished = writer.run(progress);
  painter.end();
  return finished;
}

bool KLReportPrinter::writePdf(const KLReport& report, const QString& path, KLError* error, const Progress& progress,
                               bool* cancelled) {
  // Cleared first, so that a false from a failed open or commit is not taken for a cancel.
  if (cancelled) *cancelled = false;
  KLAtomicFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = KLDocument::fileError(path, file.errorString(), false);
    return false;
  }
  bool finished = true;
  {
    // The writer lives in its own block so that it is destroyed, and done with the file, before
    // the file is committed or cancelled. Layout and resolution are set before print(), which
    // measures everything by them.
    QPdfWriter writer(&file);
    writer.setPageLayout(defaultPageLayout());
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Kinoloom"));
    writer.setResolution(300);
    finished = print(report, writer, progress);
  }
  if (!finished) {
    file.cancelWriting();
    if (cancelled) *cancelled = true;
    return false;
  }
  if (!file.commit()) {
    if (error) *error = KLDocument::fileError(path, file.errorString(), false);
    return false;
  }
  return true;
}
