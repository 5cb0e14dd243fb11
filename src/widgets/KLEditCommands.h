#pragma once

// KLEditCommands: the Edit menu's Cut, Copy, Paste, Delete and Select All on
// text fields, for every window.
//
// A window routes a command to what has its focus: its own lists (a table)
// it handles itself; a text field (a line edit, a table cell's editor, a
// multi-line field) is handled here. Each command is enabled exactly when it
// can act: Cut and Delete with selected text in an editable field, Copy with
// selected text, Paste with text on the clipboard in an editable field,
// Select All when not all of a non-empty text is selected.

#include <optional>

class QWidget;

enum class KLEditCommand { Cut, Copy, Paste, Delete, SelectAll };

struct KLEditCommands {
  // Whether the command can act on `focus`; nothing when `focus` is not a
  // text field.
  static std::optional<bool> validateInTextField(const QWidget* focus, KLEditCommand command);
  // Performs the command on `focus`; false when it is not a text field.
  static bool performInTextField(QWidget* focus, KLEditCommand command);
};
