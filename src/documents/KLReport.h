#pragma once

// KLReport: a printed report of a document's rows: a title, details (label
// and text: program, formats, date, totals), and a table with the window's
// columns in the window's order.
//
// - Rows are items (one per note or scene), or, for grouped reports, a
//   heading before each group, a subtotal after it and a total at the end.
// - itemCells() gives the cells of one record as the window's table shows
//   them: the column's formatter applied to the value at its key path (the
//   value's own text without a formatter), the row number for "#".
// - Texts are plain: line breaks in cells are kept, nothing is markup.
//   Laying the report out on pages is the printer's (KLReportPrinter).

#include "platform/KLArrayTableModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct KLReport {
  using Column = KLArrayTableModel::Column;
  enum class RowKind { Item, Heading, Subtotal, Total };
  struct Row {
    RowKind kind = RowKind::Item;
    QStringList cells;  // one per column; a heading has one text
  };

  QString title;
  QList<std::pair<QString, QString>> details;
  QStringList columnTitles;
  QList<Row> rows;

  static QStringList itemCells(const QList<Column>& columns, const KLObservable& record, qsizetype number);
};
