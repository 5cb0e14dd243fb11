#pragma once

// KLTotalsRow: a row of labels under a table, one under each of some of its
// columns, with a caption at the left.
//
// Each total sits 1 pixel inside the edges of its column; the caption runs
// from the row's left edge to 2 pixels before the right edge of its column.
// The row follows the table: column moves and resizes, horizontal scrolling
// and the table's own resizing. The row's left edge must line up with the
// table's.

#include <QHash>
#include <QWidget>

class QLabel;
class QTableView;

class KLTotalsRow : public QWidget {
  Q_OBJECT

 public:
  explicit KLTotalsRow(QWidget* parent = nullptr);

  // Follows `table`; the caption ends with the column `captionColumn`.
  void setTable(QTableView* table, int captionColumn);
  // Adds a total under the logical column `column`.
  QLabel* addTotal(int column, const QString& objectName);

  QLabel* caption() const { return caption_; }
  QLabel* totalUnder(int column) const { return totals_.value(column); }

  // Places every label under its column as the table shows it now.
  void alignWithColumns();

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A line along the top parts the totals from the rows above.
  void paintEvent(QPaintEvent* event) override;

 private:
  QTableView* table_ = nullptr;
  int captionColumn_ = 0;
  QLabel* caption_;
  QHash<int, QLabel*> totals_;
};
