#include "KLStorableText.h"

namespace {

enum class Treatment { Keep, LineBreak, Remove };

Treatment treatmentOf(const QString& text, qsizetype i) {
  const QChar c = text[i];
  const char16_t u = c.unicode();
  if (u == u'\v' || u == u'\f') return Treatment::LineBreak;
  if (u < 0x20) return u == u'\t' || u == u'\n' || u == u'\r' ? Treatment::Keep : Treatment::Remove;
  if (u == 0xFFFE || u == 0xFFFF) return Treatment::Remove;
  if (c.isHighSurrogate()) return i + 1 < text.size() && text[i + 1].isLowSurrogate() ? Treatment::Keep : Treatment::Remove;
  if (c.isLowSurrogate()) return i > 0 && text[i - 1].isHighSurrogate() ? Treatment::Keep : Treatment::Remove;
  return Treatment::Keep;
}

}  // namespace

QString KLStorableText::storable(const QString& text, bool* changed) {
  qsizetype first = 0;
  while (first < text.size() && treatmentOf(text, first) == Treatment::Keep) ++first;
  if (changed) *changed = first < text.size();
  if (first == text.size()) return text;  // the usual case: shared, not copied
  QString kept = text.left(first);
  kept.reserve(text.size());
  for (qsizetype i = first; i < text.size(); ++i) {
    switch (treatmentOf(text, i)) {
      case Treatment::Keep:
        kept += text[i];
        break;
      case Treatment::LineBreak:
        kept += QLatin1Char('\n');
        break;
      case Treatment::Remove:
        break;
    }
  }
  return kept;
}
