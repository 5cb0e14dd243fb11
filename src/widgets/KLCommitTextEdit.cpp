/*
 * Plain text editor that emits committed on focus loss or Ctrl+Return, and only if the text
 * differs from the last committed one.
 */
#include "KLCommitTextEdit.h"

#include <QKeyEvent>

KLCommitTextEdit::KLCommitTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  routeUndoKeysToWindow(this);
}

void KLCommitTextEdit::setCommittedText(const QString& text) {
  // During typing only the baseline for the next commit changes; the visible text stays.
  const bool typing = hasFocus() && isEdited();
  committedText_ = text;
  if (!typing && toPlainText() != text) setPlainText(text);
}

void KLCommitTextEdit::commit() {
  const QString text = toPlainText();
  if (text == committedText_) return;
  // Stored before the signal, so a commit triggered by a receiver finds no difference.
  committedText_ = text;
  Q_EMIT committed(text);
}

void KLCommitTextEdit::focusOutEvent(QFocusEvent* event) {
  if (event->reason() != Qt::PopupFocusReason) commit();
  QPlainTextEdit::focusOutEvent(event);
}

void KLCommitTextEdit::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers().testFlag(Qt::ControlModifier)) {
    commit();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}
