#pragma once

// KLCommitTextEdit: a multi-line text field that commits like a line edit:
// when it loses the focus or on Ctrl+Return, if its text was changed.
// setCommittedText() shows a value without counting as a change.

#include <QPlainTextEdit>

class KLCommitTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit KLCommitTextEdit(QWidget* parent = nullptr);
  void setCommittedText(const QString& text);
  // Commits now if the text was changed.
  void commit();

 Q_SIGNALS:
  void committed(const QString& text);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString committedText_;
};
