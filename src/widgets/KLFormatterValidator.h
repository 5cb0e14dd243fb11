#pragma once

// KLFormatterValidator: a formatter's typing aid on a line edit.
//
// Qt asks a validator after every keystroke, deletion or paste with the text
// the edit would produce and the cursor in it; the validator may replace
// both. This one hands the proposal, together with the text and selection as
// they were before the edit, to the formatter's isPartialStringValid() and
// applies what it answers. The committed value is read elsewhere, with the
// formatter's getObjectValue(): the validator never refuses outright, since
// a half-typed timecode is not yet a value.
//
// The validator follows its line edit to know the text before each edit, so
// it is made for one line edit (attach()).

#include "platform/KLFormatter.h"

#include <QPointer>
#include <QValidator>

class QLineEdit;

class KLFormatterValidator : public QValidator {
  Q_OBJECT

 public:
  KLFormatterValidator(const KLFormatter& formatter, QObject* parent = nullptr);

  // Installs the validator on `edit` and starts following it.
  void attach(QLineEdit* edit);

  // Shows `text` as it stands: text set by the program (a value printed by
  // the formatter) is not typing and gets no typing aid.
  void setText(const QString& text);

  State validate(QString& input, int& pos) const override;

 Q_SIGNALS:
  // A keystroke or paste the typing aid took nothing of (a full timecode,
  // a letter): the text stayed as it was.
  void inputRefused();

 private:
  void remember();

  const KLFormatter& formatter_;
  QPointer<QLineEdit> edit_;
  QString lastText_;
  KLTextRange lastSelection_;
  bool settingText_ = false;
};
