#include "KLEditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

bool clipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}

}  // namespace

std::optional<bool> KLEditCommands::validateInTextField(const QWidget* focus, KLEditCommand command) {
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
    switch (command) {
      case KLEditCommand::Cut:
      case KLEditCommand::Delete:
        return line->hasSelectedText() && !line->isReadOnly();
      case KLEditCommand::Copy:
        return line->hasSelectedText();
      case KLEditCommand::Paste:
        return clipboardHasText() && !line->isReadOnly();
      case KLEditCommand::SelectAll:
        return !line->text().isEmpty() && line->selectedText() != line->text();
    }
  }
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(focus)) {
    const bool selected = text->textCursor().hasSelection();
    switch (command) {
      case KLEditCommand::Cut:
      case KLEditCommand::Delete:
        return selected && !text->isReadOnly();
      case KLEditCommand::Copy:
        return selected;
      case KLEditCommand::Paste:
        return clipboardHasText() && !text->isReadOnly();
      case KLEditCommand::SelectAll:
        return !text->document()->isEmpty() &&
               text->textCursor().selectedText().size() < text->toPlainText().size();
    }
  }
  return std::nullopt;
}

bool KLEditCommands::performInTextField(QWidget* focus, KLEditCommand command) {
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    switch (command) {
      case KLEditCommand::Cut: line->cut(); break;
      case KLEditCommand::Copy: line->copy(); break;
      case KLEditCommand::Paste: line->paste(); break;
      case KLEditCommand::Delete: line->del(); break;
      case KLEditCommand::SelectAll: line->selectAll(); break;
    }
    return true;
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
    switch (command) {
      case KLEditCommand::Cut: text->cut(); break;
      case KLEditCommand::Copy: text->copy(); break;
      case KLEditCommand::Paste: text->paste(); break;
      case KLEditCommand::Delete: text->textCursor().removeSelectedText(); break;
      case KLEditCommand::SelectAll: text->selectAll(); break;
    }
    return true;
  }
  return false;
}
