#include "KLEditor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

// Declines the field's claim on the undo keys: an unaccepted shortcut
// override lets the window's shortcut have the key.
class UndoKeyRouter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

KLEditor* KLEditor::editorInWindow(QWidget* window) {
  if (!window) return nullptr;
  QWidget* top = window->window();
  // The window's focus widget is remembered while the window is inactive, so
  // a window in the background ends its edit too (Quit, Close All).
  for (QWidget* widget = top->focusWidget(); widget; widget = widget->parentWidget()) {
    if (auto* editor = dynamic_cast<KLEditor*>(widget)) return editor;
    if (widget == top) break;
  }
  return nullptr;
}

bool KLEditor::commitEditingInWindow(QWidget* window) {
  KLEditor* editor = editorInWindow(window);
  if (!editor || editor->commitEditing()) return true;
  // Keep what was refused in front of the user.
  window->window()->activateWindow();
  return false;
}

KLEditor* KLEditor::editorWithTypingInWindow(QWidget* window) {
  KLEditor* editor = editorInWindow(window);
  return editor && editor->hasUncommittedTyping() ? editor : nullptr;
}

void KLEditor::routeUndoKeysToWindow(QWidget* field) { field->installEventFilter(new UndoKeyRouter(field)); }
