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
//
// Undo and Redo follow one rule in every window: while the focused editor
// holds typing not yet committed, Undo undoes that typing (the committed
// text comes back) and Redo has nothing to do; otherwise both act on the
// window's history. The undo keys therefore never stop at a text field:
// routeUndoKeysToWindow() lets them through to the window's commands, which
// apply the rule (editorWithTypingInWindow()).

class QWidget;

class KLEditor {
 public:
  virtual ~KLEditor() = default;

  // Ends the edit in progress, if any, by committing it. False when the
  // text was refused; the edit then stays open with its message.
  virtual bool commitEditing() = 0;

  // Whether there is typing not yet committed.
  virtual bool hasUncommittedTyping() const = 0;
  // Puts the committed text back, ending the typing without a change.
  virtual void discardTyping() = 0;

  // Ends the edit in progress in `window` (a top-level window or any widget
  // in one). True when there was none or it was committed.
  static bool commitEditingInWindow(QWidget* window);

  // The editor of `window` holding uncommitted typing, if any.
  static KLEditor* editorWithTypingInWindow(QWidget* window);

  // Lets the undo and redo keys pressed in `field` reach the window's
  // commands instead of the field's own text history.
  static void routeUndoKeysToWindow(QWidget* field);

 private:
  static KLEditor* editorInWindow(QWidget* window);
};
