#include "KLTextLines.h"

#include <limits>

KLTextLines::KLTextLines(const QString& text) : text_(text) {
  // Imports are bounded well below 4 G characters; a longer text keeps its
  // first 4 G as lines.
  const qsizetype size = std::min<qsizetype>(text.size(), std::numeric_limits<std::uint32_t>::max());
  if (size == 0) return;
  const QChar* data = text.constData();
  // Counted first, so that the starts take what they need and no more.
  qsizetype breaks = 0;
  for (qsizetype i = 0; i < size; ++i) breaks += data[i].unicode() == u'\n' || data[i].unicode() == u'\r';
  starts_.reserve(std::size_t(breaks) + 1);
  starts_.push_back(0);
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = data[i].unicode();
    if (c != u'\n' && c != u'\r') continue;
    if (c == u'\r' && i + 1 < size && data[i + 1].unicode() == u'\n') ++i;
    if (i + 1 < size) starts_.push_back(std::uint32_t(i + 1));
  }
}

QStringView KLTextLines::view(qsizetype index) const {
  const qsizetype begin = starts_[std::size_t(index)];
  qsizetype end = std::size_t(index) + 1 < starts_.size() ? qsizetype(starts_[std::size_t(index) + 1])
                                                          : std::min<qsizetype>(text_.size(), std::numeric_limits<std::uint32_t>::max());
  if (end > begin && text_[end - 1] == QLatin1Char('\n')) --end;
  if (end > begin && text_[end - 1] == QLatin1Char('\r')) --end;
  return QStringView(text_).sliced(begin, end - begin);
}
