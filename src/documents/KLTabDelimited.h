#pragma once

// The cell rule of tab-delimited text: one row of cells to one line.
//
// Cells are separated by one tab and the line ends with one line feed. In
// Excel mode every cell is enclosed in double quotes, its own double quotes
// doubled and its tabs turned into spaces (line breaks stay inside the
// quotes); in plain mode cells are written unchanged. A null cell is an empty
// cell. An empty row is a line holding only the line feed.

#include <QString>
#include <QStringList>

QString componentsTabDelimitedForExcel(const QStringList& cells, bool excel);
