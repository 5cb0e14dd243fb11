#include "KLEditor.h"

#include <QWidget>

bool KLEditor::commitEditingInWindow(QWidget* window) {
  if (!window) return true;
  QWidget* top = window->window();
  // The window's focus widget is remembered while the window is inactive, so
  // a window in the background ends its edit too (Quit, Close All).
  for (QWidget* widget = top->focusWidget(); widget; widget = widget->parentWidget()) {
    if (auto* editor = dynamic_cast<KLEditor*>(widget)) {
      if (editor->commitEditing()) return true;
      // Keep what was refused in front of the user.
      top->activateWindow();
      return false;
    }
    if (widget == top) break;
  }
  return true;
}
