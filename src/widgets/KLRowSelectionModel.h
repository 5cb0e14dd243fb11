#pragma once

// KLRowSelectionModel: the selection of a table that selects whole rows,
// kept as one flag per row.
//
// Qt's own selection model keeps a list of ranges and searches the list for
// every cell the view paints: with every other row of a hundred thousand
// selected, each repaint searched fifty thousand ranges per cell. Here a
// row's state is one look-up, and the ranges of the base class stay empty;
// the table's delegate paints the rows isRowSelected() names.
//
// - select() takes Qt's commands with their meaning in QItemSelectionModel
//   (Clear, Select, Deselect, Toggle, Current; Rows is implied), so what
//   the view's clicks, drags and keys send is understood unchanged. A
//   command with Current replaces the part of the selection made by the
//   last command (Shift+arrow extends from its anchor); any other command
//   first makes that part permanent.
// - selectRows(rows) selects those rows alone, in one pass.
// - selectionChanged is emitted once per change that changes something:
//   with the rows that changed when they form few runs, else with empty
//   selections (a table then repaints what it shows).
// - Rows the model inserts arrive unselected and rows it removes leave the
//   selection, before the model's listeners hear of the change; a reset
//   clears the selection.
// - Qt's non-virtual readers (isSelected(), selectedRows(), selection())
//   see the empty base: ask isRowSelected() and selectedRowList().

#include <QItemSelectionModel>
#include <QList>

#include <vector>

class KLRowSelectionModel : public QItemSelectionModel {
  Q_OBJECT

 public:
  explicit KLRowSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr);

  using QItemSelectionModel::select;
  void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
  void clear() override;
  void reset() override;

  void selectRows(const QList<qsizetype>& rows);
  bool isRowSelected(int row) const;
  QList<int> selectedRowList() const;

  // Past this many runs of changed rows, selectionChanged carries empty
  // selections instead of the rows.
  static constexpr qsizetype kMaxReportedRuns = 256;

 private:
  std::vector<char> effective() const;
  void changed(const std::vector<char>& before);
  void rowsInsertedAt(int first, int last);
  void rowsRemovedAt(int first, int last);
  void forget();

  // The permanent part and the part the last command made, with that
  // command's effect on it (as QItemSelectionModel keeps its ranges and
  // its current selection). A row past the end of a list is unselected.
  std::vector<char> committed_;
  std::vector<char> current_;
  QItemSelectionModel::SelectionFlags currentCommand_;
};
