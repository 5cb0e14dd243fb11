#pragma once

// KLFilterPopUp: the popup of a window's list filter (the notes' kinds, the
// scenes' shoot days): "All" first, then the values offered.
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
int refill(QComboBox* popUp, const QStringList& offered, const std::optional<QString>& remembered);

}  // namespace KLFilterPopUp
