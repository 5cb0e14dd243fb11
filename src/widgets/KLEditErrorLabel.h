#pragma once

// KLEditErrorLabel: the message shown next to a field or cell whose typed
// text was refused, in the look every such message has.

#include <QLabel>

class KLEditErrorLabel : public QLabel {
  Q_OBJECT

 public:
  explicit KLEditErrorLabel(QWidget* parent);

  // Shows `message` just under `anchor` (a rectangle in this label's parent),
  // or above it when there is no room below.
  void showMessage(const QString& message, const QRect& anchor);
};
