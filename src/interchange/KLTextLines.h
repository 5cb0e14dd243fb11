#pragma once

// The lines of a text, without their line ends (LF, CR LF or CR), read one
// at a time. Only where each line starts is kept (four bytes a line), so a
// file of blank lines costs a small multiple of its size; a line is made
// into a string when it is asked for. The text must outlive the lines.

#include <QString>

#include <cstdint>
#include <vector>

class KLTextLines {
 public:
  explicit KLTextLines(const QString& text);
  explicit KLTextLines(QString&&) = delete;  // the text must outlive the lines

  qsizetype size() const { return qsizetype(starts_.size()); }
  bool isEmpty() const { return starts_.empty(); }
  QStringView view(qsizetype index) const;
  QString operator[](qsizetype index) const { return view(index).toString(); }

 private:
  const QString& text_;
  std::vector<std::uint32_t> starts_;
};
