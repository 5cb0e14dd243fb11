#pragma once

// Readable GoogleTest output for Qt values.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[';
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i) *os << ", ";
    PrintTo(list[i], os);
  }
  *os << ']';
}

inline void PrintTo(const QVariant& value, std::ostream* os) {
  *os << "QVariant(" << value.metaType().name() << ": " << value.toString().toStdString() << ')';
}
