#pragma once

// KLCommitTextEdit: a multi-line text field that commits like a line edit:
// when it loses the focus, on Ctrl+Return, or when a command ends the edit
// in progress (KLEditor), if its text was changed. setCommittedText() shows
// a value without counting as a change; while the user is typing, the typed
// text stays.

#include "KLEditor.h"

#include <QPlainTextEdit>

class KLCommitTextEdit : public QPlainTextEdit, public KLEditor {
  Q_OBJECT

 public:
  explicit KLCommitTextEdit(QWidget* parent = nullptr);
  void setCommittedText(const QString& text);
  // Commits now if the text was changed.
  void commit();
  bool isEdited() const { return toPlainText() != committedText_; }
  bool commitEditing() override {
    commit();
    return true;
  }
  bool hasUncommittedTyping() const override { return isEdited(); }
  void discardTyping() override { setPlainText(committedText_); }

 Q_SIGNALS:
  void committed(const QString& text);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString committedText_;
};
