#pragma once

// KLWindowCommands: what the application's menus ask of a document window's
// controller, whatever the kind of document: the window, its document and
// undo manager, the Edit commands on what has the window's focus, the
// printed report of what the window shows and the tab-delimited text of its
// rows by scope (none for a window without rows).

#include "KLEditCommands.h"
#include "documents/KLItemScope.h"
#include "documents/KLReport.h"

#include "platform/KLPlatformDocument.h"

#include <QString>

#include <optional>

class KLDocument;
class KLUndoManager;
class QMainWindow;

class KLWindowCommands {
 public:
  virtual ~KLWindowCommands() = default;
  virtual QMainWindow* window() = 0;
  virtual bool isWindowLoaded() const = 0;
  virtual KLDocument* commandDocument() const = 0;
  virtual KLUndoManager* undoManager() const = 0;
  virtual bool validateEditCommand(KLEditCommand command) const = 0;
  virtual void performEditCommand(KLEditCommand command) = 0;
  // The report of the window's rows in `scope`, columns as the window
  // arranges them.
  virtual std::optional<KLReport> printedReport(KLItemScope /*scope*/ = KLItemScopeShown) const { return std::nullopt; }
  virtual std::optional<QString> tabDelimitedText(KLItemScope, bool /*excel*/) const { return std::nullopt; }
  virtual void showWindow() {}
  // Typing in the window not yet committed, as the value it would give (an
  // autosave copy keeps it without ending the edit); none without typing or
  // when the text is not yet a value.
  virtual std::optional<KLPendingEdit> pendingEdit() const { return std::nullopt; }
};
