/*
 * Keeps a line edit's text and a value in step through a formatter. Text becomes a value only in
 * commit(), which Return and a focus loss after an edit both reach; setObjectValue() goes the
 * other way and emits nothing. Both clear Qt's modified flag once text and value agree, so the
 * flag marks text that is still uncommitted.
 */
#include "KLFormattedField.h"

#include "KLEditErrorLabel.h"
#include "KLFormatterValidator.h"

#include <QKeyEvent>
#include <QTimer>

KLFormattedField::KLFormattedField(const KLFormatter& formatter, QWidget* parent)
    : QLineEdit(parent), formatter_(formatter), validator_(new KLFormatterValidator(formatter, this)) {
  validator_->attach(this);
  connect(this, &QLineEdit::returnPressed, this, [this] { commit(); });
}

void KLFormattedField::setObjectValue(const QVariant& value) {
  value_ = value;
  hideError();
  validator_->setText(formatter_.stringForObjectValue(value).value_or(QString()));
  setModified(false);
}

bool KLFormattedField::commit() {
  const KLFormatterParse parse = formatter_.getObjectValue(text());
  // A refusal leaves value_, the text and the modified flag alone, so Escape can still bring the
  // last value back.
  if (!parse.ok) {
    showError(parse.error);
    return false;
  }
  hideError();
  value_ = parse.value;
  // Show the value as the formatter prints it (";" in drop-frame formats).
  validator_->setText(formatter_.stringForObjectValue(value_).value_or(QString()));
  setModified(false);
  Q_EMIT committed(value_);
  return true;
}

void KLFormattedField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Return has already cleared the flag, so leaving the field afterwards does not announce the
  // same value twice.
  if (!isModified()) return;
  if (!commit()) {
    // A field refuses to give up the focus while its text is not a value.
    QTimer::singleShot(0, this, [this] {
      // The error is checked again because setObjectValue() may have cleared it before the timer
      // fires.
      if (!error_.isEmpty()) setFocus();
    });
  }
}

void KLFormattedField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && (isModified() || !error_.isEmpty())) {
    setObjectValue(value_);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void KLFormattedField::showError(const QString& message) {
  error_ = message;
  if (!errorLabel_) errorLabel_ = new KLEditErrorLabel(window());
  errorLabel_->showMessage(message, QRect(mapTo(window(), QPoint(0, 0)), size()));
}

void KLFormattedField::hideError() {
  error_.clear();
  if (errorLabel_) errorLabel_->hide();
}
