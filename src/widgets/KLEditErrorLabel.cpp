#include "KLEditErrorLabel.h"

KLEditErrorLabel::KLEditErrorLabel(QWidget* parent) : QLabel(parent) {
  setObjectName("editErrorLabel");
  setWordWrap(false);
  setAutoFillBackground(true);
  setMargin(3);
  setFrameShape(QFrame::Box);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, QColor(255, 236, 236));
  colors.setColor(QPalette::WindowText, QColor(150, 0, 0));
  setPalette(colors);
  hide();
}

void KLEditErrorLabel::showMessage(const QString& message, const QRect& anchor) {
  setText(message);
  adjustSize();
  int y = anchor.bottom() + 2;
  if (parentWidget() && y + height() > parentWidget()->height()) y = anchor.top() - height() - 2;
  move(qMax(0, anchor.left()), qMax(0, y));
  show();
  raise();
}
