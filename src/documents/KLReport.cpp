/*
 * Makes the cell texts of one record, one per column in column order, with an empty cell for a
 * column without a key path so that later cells stay in place.
 */
#include "KLReport.h"

QStringList KLReport::itemCells(const QList<Column>& columns, const KLObservable& record, qsizetype number) {
  QStringList cells;
  cells.reserve(columns.size());
  for (const Column& column : columns) {
    if (column.identifier == QLatin1String("#")) {
      cells << QString::number(number);
    } else if (column.keyPath.isEmpty()) {
      cells << QString();
    } else {
      const QVariant value = record.valueForKeyPath(column.keyPath);
      cells << (column.formatter ? column.formatter->stringForObjectValue(value).value_or(QString()) : value.toString());
    }
  }
  return cells;
}
