#pragma once

// KLTextField: a one-line text field that gives its text to the document
// when the edit ends: Return, Enter, leaving the field, or a command that
// ends the edit in progress (KLEditor). Nothing is announced when the text
// is the one last shown. setCommittedText() shows a value without counting
// as a change; Escape puts it back.

#include "KLEditor.h"

#include <QLineEdit>

class KLTextField : public QLineEdit, public KLEditor {
  Q_OBJECT

 public:
  explicit KLTextField(QWidget* parent = nullptr);

  // Shows `text` as the committed value. While the user is typing in the
  // field, the typed text stays and only the committed value is updated.
  void setCommittedText(const QString& text);
  bool isEdited() const { return text() != committedText_; }

  bool commitEditing() override;
  bool hasUncommittedTyping() const override { return isEdited(); }
  void discardTyping() override { setText(committedText_); }

 Q_SIGNALS:
  void committed(const QString& text);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString committedText_;
};
