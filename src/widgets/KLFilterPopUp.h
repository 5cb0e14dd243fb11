#pragma once

// KLFilterPopUp: the popup of a window's list filter (the notes' kinds, the
// scenes' shoot days): "All" first, then the values offered. The empty value
// is offered under a name of its own (`emptyTitle`, "No Kind"), so no item
// is blank; the value it stands for is still the empty text.
// - chosen(): the value at `index`, nothing for "All" or an index the popup
//   does not have;
// - refill(): gives the popup the values offered, keeping the value chosen
//   when it is still offered ("All" otherwise), and gives the index now
//   chosen.

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;

namespace KLFilterPopUp {

std::optional<QString> chosen(const QComboBox* popUp, qint64 index);
int refill(QComboBox* popUp, const QStringList& offered, const std::optional<QString>& remembered,
           const QString& emptyTitle);

}  // namespace KLFilterPopUp
