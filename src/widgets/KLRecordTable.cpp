#include "KLRecordTable.h"

#include "KLTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>

KLRecordTable::KLRecordTable(KLTableView& table, KLArrayController& shown, KLArrayTableModel& model,
                             SortRule sortRule, QObject* parent)
    : QObject(parent), table_(table), shown_(shown), model_(model), sortRule_(std::move(sortRule)) {
  QHeaderView* header = table.horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSectionsClickable(true);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    if (column >= 0 && column < model_.columns().size()) sortByColumn(model_.columns()[column].identifier);
  });
  connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncSelectionFromTable(); });
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(&model, signal, this, [this] { syncSelectionToTable(); });
    connect(&model, signal, table.viewport(), qOverload<>(&QWidget::update));
  }
  connect(&model, &QAbstractItemModel::modelReset, this, [this] { syncSelectionToTable(); });
}

void KLRecordTable::syncSelectionToTable() {
  if (syncing_) return;
  syncing_ = true;
  table_.setSelectedRows(shown_.selectionIndexes());
  syncing_ = false;
}

void KLRecordTable::syncSelectionFromTable() {
  if (syncing_ || model_.isChangingArrangement()) return;
  syncing_ = true;
  QList<qsizetype> rows;
  for (const int row : table_.selectedRows()) rows.append(row);
  shown_.setSelectionIndexes(rows);
  syncing_ = false;
}

void KLRecordTable::historyChanged(const KLObservable* record) {
  if (!record) {
    historyChangedDocument_ = true;
    return;
  }
  if (!historyFirst_) historyFirst_ = record;
  historyLast_ = record;
}

void KLRecordTable::historyStepEnded(bool redo) {
  const KLObservable* gesture = historyChangedDocument_ ? nullptr : redo ? historyFirst_ : historyLast_;
  historyFirst_ = historyLast_ = nullptr;
  historyChangedDocument_ = false;
  const int row = gesture ? model_.rowOfObject(gesture) : -1;
  if (row < 0) return;  // gone, or hidden by the filter
  shown_.setSelectionIndexes({row});
  syncSelectionToTable();
  table_.scrollTo(model_.index(row, 0));
}

void KLRecordTable::sortByColumn(const QString& identifier) {
  const KLSortDescriptor prototype = sortRule_(identifier);
  if (prototype.keyPath().isEmpty()) return;
  KLSortDescriptors order = shown_.sortDescriptors();
  if (!order.isEmpty() && order.first().keyPath() == prototype.keyPath()) {
    order.first() = order.first().reversed();
  } else {
    order.removeIf([&](const KLSortDescriptor& d) { return d.keyPath() == prototype.keyPath(); });
    order.prepend(prototype);
  }
  setSortDescriptors(order);
}

void KLRecordTable::setSortDescriptors(const KLSortDescriptors& order) {
  shown_.setSortDescriptors(order);
  if (order.isEmpty()) return;
  table_.horizontalHeader()->setSortIndicator(model_.columnWithIdentifier(order.first().keyPath()),
                                              order.first().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool KLRecordTable::hasFocus() const { return table_.window()->focusWidget() == &table_; }

bool KLRecordTable::validateEditCommand(KLEditCommand command) const {
  if (!hasFocus()) return KLEditCommands::validateInTextField(table_.window()->focusWidget(), command).value_or(false);
  switch (command) {
    case KLEditCommand::Copy:
      return !table_.selectedRows().isEmpty();
    case KLEditCommand::Delete:
      return !shown_.selectedObjects().isEmpty();
    case KLEditCommand::SelectAll:
      return !shown_.arrangedObjects().isEmpty();
    case KLEditCommand::Paste:
      return canPaste && canPaste();
    case KLEditCommand::Cut:
      return false;
  }
  return false;
}

void KLRecordTable::performEditCommand(KLEditCommand command) {
  if (!hasFocus()) {
    KLEditCommands::performInTextField(table_.window()->focusWidget(), command);
    return;
  }
  switch (command) {
    case KLEditCommand::Copy:
      copy();
      break;
    case KLEditCommand::Delete:
      if (deleteSelected) deleteSelected();
      break;
    case KLEditCommand::SelectAll: {
      QList<qsizetype> all;
      for (qsizetype i = 0; i < shown_.arrangedObjects().size(); ++i) all.append(i);
      shown_.setSelectionIndexes(all);
      break;
    }
    case KLEditCommand::Paste:
      if (canPaste && canPaste() && paste) paste();
      break;
    case KLEditCommand::Cut:
      break;
  }
}

void KLRecordTable::copy() {
  if (!hasFocus() || !selectedText) return;
  auto* data = new QMimeData;
  data->setText(selectedText());
  if (selectedData) selectedData(*data);
  QApplication::clipboard()->clear();
  QApplication::clipboard()->setMimeData(data);
}
