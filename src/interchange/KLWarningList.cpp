#include "KLWarningList.h"

void KLWarningList::add(const QString& item) {
  if (named_.size() < kNamed) named_.append(item);
  ++count_;
}

void KLWarningList::addDistinct(const QString& item) {
  if (seen_.contains(item)) return;
  seen_.insert(item);
  add(item);
}

QString KLWarningList::warning(const QString& sentence) const {
  QStringList listed = named_;
  if (count_ > named_.size()) listed.append(QStringLiteral("%1 more").arg(count_ - named_.size()));
  QString list;
  for (qsizetype i = 0; i < listed.size(); ++i) {
    if (i > 0) list += i + 1 == listed.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
    list += listed[i];
  }
  return sentence.arg(list);
}
