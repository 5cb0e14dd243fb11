#pragma once

// KLEditor: a widget that can hold an edit in progress, text typed but not
// yet given to the document (a field being typed in, a table cell's editor).
//
// Every command that reads, saves, exports, closes or quits first ends the
// edit in progress of its window with commitEditingInWindow(): the widget
// that has the window's focus, or the nearest of its parents that is a
// KLEditor, commits its text through its formatter, exactly as leaving it
// would. When the formatter refuses the text, the refusal stays on screen,
// the widget keeps the focus and the command must not run.

class QWidget;

class KLEditor {
 public:
  virtual ~KLEditor() = default;

  // Ends the edit in progress, if any, by committing it. False when the
  // text was refused; the edit then stays open with its message.
  virtual bool commitEditing() = 0;

  // Ends the edit in progress in `window` (a top-level window or any widget
  // in one). True when there was none or it was committed.
  static bool commitEditingInWindow(QWidget* window);
};
