#include "KLReport.h"

namespace {

QString cellHtml(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")); }

}  // namespace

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

QString KLReport::toHtml() const {
  QString html = QStringLiteral("<html><body>");
  html += QStringLiteral("<h2>%1</h2>").arg(cellHtml(title));
  html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
  for (const auto& [label, text] : details)
    html += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>").arg(cellHtml(label), cellHtml(text));
  html += QStringLiteral("</table><p></p>");
  html += QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse: collapse\">");
  html += QStringLiteral("<thead><tr>");
  for (const QString& column : columnTitles)
    html += QStringLiteral("<th align=\"left\" bgcolor=\"#e8e8e8\">%1</th>").arg(cellHtml(column));
  html += QStringLiteral("</tr></thead><tbody>");
  for (const Row& row : rows) {
    if (row.kind == RowKind::Heading) {
      html += QStringLiteral("<tr><td colspan=\"%1\" bgcolor=\"#f4f4f4\"><b>%2</b></td></tr>")
                  .arg(columnTitles.size())
                  .arg(cellHtml(row.cells.value(0)));
      continue;
    }
    const bool bold = row.kind != RowKind::Item;
    html += row.kind == RowKind::Total ? QStringLiteral("<tr bgcolor=\"#e8e8e8\">") : QStringLiteral("<tr>");
    for (qsizetype i = 0; i < columnTitles.size(); ++i) {
      const QString text = cellHtml(row.cells.value(i));
      html += bold ? QStringLiteral("<td><b>%1</b></td>").arg(text) : QStringLiteral("<td>%1</td>").arg(text);
    }
    html += QStringLiteral("</tr>");
  }
  html += QStringLiteral("</tbody></table></body></html>");
  return html;
}
