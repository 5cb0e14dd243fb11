#include "KLTextField.h"

#include <QKeyEvent>

KLTextField::KLTextField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::returnPressed, this, [this] { commitEditing(); });
  routeUndoKeysToWindow(this);
}

void KLTextField::setCommittedText(const QString& text) {
  const bool typing = hasFocus() && isEdited();
  committedText_ = text;
  if (!typing && this->text() != text) setText(text);
}

bool KLTextField::commitEditing() {
  if (!isEdited()) return true;
  committedText_ = text();
  Q_EMIT committed(committedText_);
  return true;
}

void KLTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A menu opening over the field does not end the typing: its Undo Typing
  // acts on it, and its commands end the edit themselves.
  if (event->reason() == Qt::PopupFocusReason) return;
  commitEditing();
}

void KLTextField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && isEdited()) {
    setText(committedText_);
    return;
  }
  QLineEdit::keyPressEvent(event);
}
