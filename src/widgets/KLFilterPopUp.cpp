#include "KLFilterPopUp.h"

#include <QComboBox>

namespace KLFilterPopUp {

std::optional<QString> chosen(const QComboBox* popUp, qint64 index) {
  if (index <= 0 || !popUp || index >= popUp->count()) return std::nullopt;
  return popUp->itemData(int(index)).toString();
}

int refill(QComboBox* popUp, const QStringList& offered, const std::optional<QString>& remembered,
           const QString& emptyTitle) {
  popUp->clear();
  popUp->addItem(QStringLiteral("All"));
  for (const QString& value : offered) popUp->addItem(value.isEmpty() ? emptyTitle : value, value);
  const qsizetype found = remembered ? offered.indexOf(*remembered) : -1;
  popUp->setCurrentIndex(found >= 0 ? int(found) + 1 : 0);
  return popUp->currentIndex();
}

}  // namespace KLFilterPopUp
