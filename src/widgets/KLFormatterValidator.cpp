#include "KLFormatterValidator.h"

#include <QLineEdit>

KLFormatterValidator::KLFormatterValidator(const KLFormatter& formatter, QObject* parent)
    : QValidator(parent), formatter_(formatter) {}

void KLFormatterValidator::attach(QLineEdit* edit) {
  edit_ = edit;
  edit->setValidator(this);
  remember();
  // After every accepted change the edit reports its new text and cursor;
  // that state is "before" for the next edit.
  connect(edit, &QLineEdit::textChanged, this, &KLFormatterValidator::remember);
  connect(edit, &QLineEdit::cursorPositionChanged, this, &KLFormatterValidator::remember);
  connect(edit, &QLineEdit::selectionChanged, this, &KLFormatterValidator::remember);
}

void KLFormatterValidator::remember() {
  if (!edit_) return;
  lastText_ = edit_->text();
  if (edit_->hasSelectedText()) {
    lastSelection_ = {edit_->selectionStart(), edit_->selectedText().size()};
  } else {
    lastSelection_ = {edit_->cursorPosition(), 0};
  }
}

void KLFormatterValidator::setText(const QString& text) {
  if (!edit_) return;
  settingText_ = true;
  edit_->setText(text);
  settingText_ = false;
  remember();
}

QValidator::State KLFormatterValidator::validate(QString& input, int& pos) const {
  if (settingText_) return Acceptable;
  const KLPartialString answer =
      formatter_.isPartialStringValid(input, KLTextRange{pos, 0}, lastText_, lastSelection_);
  if (!answer.accepted) {
    if (answer.text == lastText_ && input != lastText_) Q_EMIT const_cast<KLFormatterValidator*>(this)->inputRefused();
    input = answer.text;
    pos = static_cast<int>(qBound<qsizetype>(0, answer.insertionPoint, input.size()));
  }
  return Acceptable;
}
