#pragma once

// KLRecordWindowController: what the windows of both document kinds share
// as controllers of a window with a table of records (notes, scenes):
// - the window is made on the first window() or showWindow() (loadWindow(),
//   each kind's own), and showWindow() brings it forward;
// - the Edit commands and Copy go to the table's KLRecordTable, the "#"
//   column numbers the rows, the first column stays first, a heading sorts;
// - closeWindow() deletes the window and its table first, for the kind's
//   destructor to call before its own lists go.
// - confirm() asks the user before a change with consequences, through what
//   the application set with setConfirmation(); without it, nothing is asked.
//   inform() tells the user why a command did nothing, through what the
//   application set with setAlert(); without it, a beep.
// The kind keeps its document, lists, formatters and widgets.

#include "KLRecordTable.h"
#include "KLWindowCommands.h"
#include "platform/KLUndoManager.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

class KLCommitTextEdit;
class KLTableView;
class KLTextField;

class KLRecordWindowController : public KLWindowCommands {
 public:
  QMainWindow* window() override;
  bool isWindowLoaded() const override { return window_ != nullptr; }
  void showWindow() override;

  bool validateEditCommand(KLEditCommand command) const override;
  void performEditCommand(KLEditCommand command) override;
  void copy();

  // Table data source and column rule
  QVariant objectValueForTableColumn(const QString& identifier, int row) const;
  bool shouldReorderColumn(int from, int to) const;
  // Sorts the shown list by a column, as a click on its header does.
  void sortByColumn(const QString& identifier);

  // Asks: the message, its details and the title of the button that goes
  // ahead (the other one cancels). True goes ahead.
  using Confirmation = std::function<bool(const QString& message, const QString& details, const QString& proceed)>;
  void setConfirmation(Confirmation confirmation) { confirmation_ = std::move(confirmation); }
  // Tells: the message and its details, with one button that closes it.
  using Alert = std::function<void(const QString& message, const QString& details)>;
  void setAlert(Alert alert) { alert_ = std::move(alert); }

 protected:
  virtual void loadWindow() = 0;
  void syncSelectionToTable();
  void closeWindow();
  // The selection follows the history (KLRecordTable): call for every change
  // of the document or its records, and when an undo or redo has ended.
  void historyChanged(const KLObservable* object, const KLObservable* document, const KLUndoManager& undo) {
    if (records_ && (undo.isUndoing() || undo.isRedoing())) records_->historyChanged(object == document ? nullptr : object);
  }
  // The typing in a cell of the table, else in the program name or notes
  // field of `document`, as a pending edit.
  std::optional<KLPendingEdit> pendingTableOrProgramEdit(const KLObservable* document, const KLTextField& name,
                                                         const KLCommitTextEdit& notes) const;
  void historyStepEnded(bool redo) {
    if (records_) records_->historyStepEnded(redo);
  }
  bool confirm(const QString& message, const QString& details, const QString& proceed) const {
    return !confirmation_ || confirmation_(message, details, proceed);
  }
  void inform(const QString& message, const QString& details) const;

  QPointer<QMainWindow> window_;
  KLTableView* tableView_ = nullptr;
  std::unique_ptr<KLRecordTable> records_;
  Confirmation confirmation_;
  Alert alert_;
};
