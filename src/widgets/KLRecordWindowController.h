#pragma once

// KLRecordWindowController: what the windows of both document kinds share
// as controllers of a window with a table of records (notes, scenes):
// - the window is made on the first window() or showWindow() (loadWindow(),
//   each kind's own), and showWindow() brings it forward;
// - the Edit commands and Copy go to the table's KLRecordTable, the "#"
//   column numbers the rows, the first column stays first, a heading sorts;
// - closeWindow() deletes the window and its table first, for the kind's
//   destructor to call before its own lists go.
// The kind keeps its document, lists, formatters and widgets.

#include "KLRecordTable.h"
#include "KLWindowCommands.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariant>

#include <memory>

class KLTableView;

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

 protected:
  virtual void loadWindow() = 0;
  void syncSelectionToTable();
  void closeWindow();

  QPointer<QMainWindow> window_;
  KLTableView* tableView_ = nullptr;
  std::unique_ptr<KLRecordTable> records_;
};
