#include "KLTabDelimited.h"

QString componentsTabDelimitedForExcel(const QStringList& cells, bool excel) {
  QString line;
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (i > 0) line += QLatin1Char('\t');
    if (excel) {
      QString cell = cells[i];
      cell.replace(QLatin1Char('"'), QLatin1String("\"\"")).replace(QLatin1Char('\t'), QLatin1Char(' '));
      line += QLatin1Char('"') + cell + QLatin1Char('"');
    } else {
      line += cells[i];
    }
  }
  line += QLatin1Char('\n');
  return line;
}
