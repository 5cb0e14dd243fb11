#pragma once

// KLRecordTable: what every document window does with its table of records
// (notes, scenes), configured with the records' own rules:
// - the table's selection and the shown list's selection follow each other;
//   rows that leave while the arrangement changes are not deselected (a
//   selected record that moves stays selected);
// - a click on a heading sorts the shown list by that column, with the sort
//   rule the records give for its key; a second click reverses it;
// - the Edit commands of the window: while the table has the focus, Copy
//   (the document's tab-delimited text of the selected records, enabled with
//   a selection), Delete (the window's delete command) and Select All, Cut
//   and Paste not applying to rows; otherwise the text field that has the
//   focus (KLEditCommands);
// - the selection follows the history: the record the undone or redone
//   gesture was made on is selected when the undo or redo ends
//   (historyChanged() for each change it makes, historyStepEnded() after).
//   That record's change was recorded first (the moves a ripple adds come
//   after it), so it is the last change an undo makes and the first a redo
//   makes. A step that changes the document itself (a native-format
//   relabel) leaves the selection as it is.

#include "KLEditCommands.h"
#include "platform/KLArrayController.h"
#include "platform/KLArrayTableModel.h"

#include <QObject>

#include <functional>

class KLTableView;
class QMimeData;

class KLRecordTable : public QObject {
  Q_OBJECT

 public:
  using SortRule = std::function<KLSortDescriptor(const QString& key)>;

  KLRecordTable(KLTableView& table, KLArrayController& shown, KLArrayTableModel& model, SortRule sortRule,
                QObject* parent = nullptr);

  KLTableView& table() const { return table_; }

  void syncSelectionToTable();
  void syncSelectionFromTable();
  void sortByColumn(const QString& identifier);
  // Sets the shown list's order and the heading's indicator (the first key).
  void setSortDescriptors(const KLSortDescriptors& order);

  // Whether the table has the window's focus.
  bool hasFocus() const;
  bool validateEditCommand(KLEditCommand command) const;
  void performEditCommand(KLEditCommand command);
  // Copies the selected records, when the table has the focus.
  void copy();

  // A change an undo or redo is making: to a record, or to the document
  // (nullptr).
  void historyChanged(const KLObservable* record);
  void historyStepEnded(bool redo);

  // The window's delete command, and the text of the selected records.
  std::function<void()> deleteSelected;
  std::function<QString()> selectedText;
  // Optional: more of the selected records for the clipboard, beside the
  // text (records in a form the window can paste); whether the clipboard
  // holds what the window pastes, and the paste itself.
  std::function<void(QMimeData&)> selectedData;
  std::function<bool()> canPaste;
  std::function<void()> paste;

 private:
  KLTableView& table_;
  KLArrayController& shown_;
  KLArrayTableModel& model_;
  SortRule sortRule_;
  bool syncing_ = false;
  const KLObservable* historyFirst_ = nullptr;
  const KLObservable* historyLast_ = nullptr;
  bool historyChangedDocument_ = false;
};
