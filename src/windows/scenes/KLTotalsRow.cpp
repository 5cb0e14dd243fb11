#include "KLTotalsRow.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

KLTotalsRow::KLTotalsRow(QWidget* parent) : QWidget(parent), caption_(new QLabel(this)) {
  caption_->setObjectName("summaryLabel");
  caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
}

void KLTotalsRow::setTable(QTableView* table, int captionColumn) {
  table_ = table;
  captionColumn_ = captionColumn;
  QHeaderView* header = table->horizontalHeader();
  connect(header, &QHeaderView::sectionResized, this, [this] { alignWithColumns(); });
  connect(header, &QHeaderView::sectionMoved, this, [this] { alignWithColumns(); });
  connect(header, &QHeaderView::geometriesChanged, this, [this] { alignWithColumns(); });
  connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { alignWithColumns(); });
  table->installEventFilter(this);
  alignWithColumns();
}

QLabel* KLTotalsRow::addTotal(int column, const QString& objectName) {
  auto* label = new QLabel(this);
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totals_.insert(column, label);
  alignWithColumns();
  return label;
}

QSize KLTotalsRow::sizeHint() const { return {QWidget::sizeHint().width(), fontMetrics().height() + 9}; }

bool KLTotalsRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) alignWithColumns();
  return QWidget::eventFilter(watched, event);
}

void KLTotalsRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  alignWithColumns();
}

void KLTotalsRow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  // The text colour, faded: it reads on light and dark windows alike.
  QColor line = palette().color(QPalette::WindowText);
  line.setAlpha(90);
  painter.setPen(QPen(line, 1));
  painter.drawLine(QPoint(0, 0), QPoint(width(), 0));
}

void KLTotalsRow::alignWithColumns() {
  if (!table_) return;
  const QHeaderView* header = table_->horizontalHeader();
  // A column's left edge in the row: where the header puts it in the
  // viewport, plus the viewport's place in the table.
  const int origin = table_->viewport()->x() + (table_->x() - x());
  const int height = this->height();
  const auto columnRect = [&](int column) {
    return QRect(origin + header->sectionViewportPosition(column), 0, header->sectionSize(column), height);
  };
  for (auto it = totals_.begin(); it != totals_.end(); ++it) {
    const QRect column = columnRect(it.key());
    it.value()->setGeometry(column.x() + 1, 0, std::max(0, column.width() - 2), height);
    it.value()->setVisible(!table_->isColumnHidden(it.key()));
  }
  const QRect captionColumn = columnRect(captionColumn_);
  caption_->setGeometry(0, 0, std::max(0, captionColumn.x() + captionColumn.width() - 2), height);
}
