#pragma once

// KLFormatterDelegate: the cells of a table over a KLArrayTableModel.
//
// - Editing: a line edit whose typing aid is the column's formatter (through
//   KLFormatterValidator); the committed text goes to the model, which reads
//   it with the same formatter. When the model refuses it, the refusal's
//   message is kept (takeRefusal()) for the table to show while the edit
//   stays open.
// - Look: columns can be drawn in italics (converted, read-only values).
//   Columns with a formatter (timecodes, durations, counts) are numbers:
//   right-aligned, in a font whose digits have equal widths, also while
//   edited. A text cut off by its column shows whole in a tool tip.
// - Data source: a column without a key path (the row numbers) takes its
//   text from the table's data source.
// - Warnings: a cell the window's warning source names a problem for (a
//   duration below zero) is drawn in red, with the problem as its tool tip;
//   the value and its text stay as they are.
// - The key that ends an edit is remembered (the keypad's Enter, with or
//   without Shift), since Qt reports only "submit" for Enter and Return.

#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

class KLArrayTableModel;

class KLFormatterDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using DataSource = std::function<QVariant(const QString& identifier, int row)>;

  explicit KLFormatterDelegate(QObject* parent = nullptr);

  void setDataSource(DataSource source) { dataSource_ = std::move(source); }
  using WarningSource = std::function<QString(const QString& identifier, int row)>;
  void setWarningSource(WarningSource source) { warningSource_ = std::move(source); }
  // The problem of a cell, empty when it has none.
  QString warningFor(const QModelIndex& index) const;
  void setColumnItalic(const QString& identifier, bool italic);
  bool isColumnItalic(const QString& identifier) const { return italicColumns_.contains(identifier); }

  // The refusal of the last commit, if it was refused; cleared by reading.
  std::optional<QString> takeRefusal();
  // How the last edit ended by key: the keypad's Enter, and Shift with it.
  bool lastEndWasKeypadEnter() const { return keypadEnter_; }
  bool lastEndHadShift() const { return shift_; }
  void clearEndKey() { keypadEnter_ = shift_ = false; }
  // The editor made last (the one open while a cell is edited).
  QWidget* lastEditor() const { return lastEditor_; }
  // The text the last editor opened with.
  QString lastEditorStartText() const { return lastEditorStartText_; }

  // How the cell is drawn: its text, font and alignment.
  QStyleOptionViewItem cellOption(const QAbstractItemView* view, const QModelIndex& index) const;
  // Whether the cell's text is wider than its column, as the view shows it.
  bool isTextCutOff(const QAbstractItemView* view, const QModelIndex& index) const;
  static QFont numberFont(const QFont& base);

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  static const KLArrayTableModel* tableModel(const QModelIndex& index);
  std::optional<QString> cutOffText(const QAbstractItemView* view, const QModelIndex& index) const;

  DataSource dataSource_;
  WarningSource warningSource_;
  QSet<QString> italicColumns_;
  mutable std::optional<QString> refusal_;
  mutable QPointer<QWidget> lastEditor_;
  mutable QString lastEditorStartText_;
  bool keypadEnter_ = false;
  bool shift_ = false;
};
