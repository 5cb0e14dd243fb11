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
// - toHtml() gives the report as HTML for Qt's text layout: the column
//   headings are a table head, which the layout repeats at the top of every
//   page; cell text wraps; line breaks in cells are kept; headings, subtotals
//   and the total are set apart in bold. Every text is escaped.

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
  QString toHtml() const;
};
