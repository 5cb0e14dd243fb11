#pragma once

// KLFormattedField: a one-line field whose value is read and printed by a
// formatter (a timecode, a duration).
//
// The formatter's typing aid acts on every keystroke. Return, Enter or
// leaving the field commits: the formatter reads the text; a value is
// announced (committed) and printed back; a refusal keeps the field open with
// the formatter's message next to it (error()), and the focus comes back to
// the field. Escape puts the last value back.

#include "platform/KLFormatter.h"

#include <QLineEdit>
#include <QVariant>

class KLEditErrorLabel;
class KLFormatterValidator;

class KLFormattedField : public QLineEdit {
  Q_OBJECT

 public:
  explicit KLFormattedField(const KLFormatter& formatter, QWidget* parent = nullptr);

  QVariant objectValue() const { return value_; }
  // Shows a value without announcing it.
  void setObjectValue(const QVariant& value);
  // Reads the text now; false when the formatter refused it.
  bool commit();
  QString error() const { return error_; }

 Q_SIGNALS:
  void committed(const QVariant& value);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showError(const QString& message);
  void hideError();

  const KLFormatter& formatter_;
  KLFormatterValidator* validator_;
  KLEditErrorLabel* errorLabel_ = nullptr;
  QVariant value_;
  QString error_;
};
