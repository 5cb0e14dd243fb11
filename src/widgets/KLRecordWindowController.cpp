#include "KLRecordWindowController.h"

#include "KLCommitTextEdit.h"
#include "KLTableView.h"
#include "KLTextField.h"
#include "documents/KLDocument.h"

#include <QApplication>
#include <QLineEdit>

QMainWindow* KLRecordWindowController::window() {
  if (!window_) loadWindow();
  return window_;
}

void KLRecordWindowController::showWindow() {
  QMainWindow* shown = window();
  shown->show();
  shown->raise();
  shown->activateWindow();
}

void KLRecordWindowController::copy() {
  if (records_) records_->copy();
}

bool KLRecordWindowController::validateEditCommand(KLEditCommand command) const {
  return records_ && records_->validateEditCommand(command);
}

void KLRecordWindowController::performEditCommand(KLEditCommand command) {
  if (records_) records_->performEditCommand(command);
}

QVariant KLRecordWindowController::objectValueForTableColumn(const QString& identifier, int row) const {
  if (identifier == QLatin1String("#")) return row + 1;
  return {};
}

bool KLRecordWindowController::shouldReorderColumn(int from, int to) const {
  return tableView_ ? tableView_->shouldReorderColumn(from, to) : to != 0;
}

void KLRecordWindowController::sortByColumn(const QString& identifier) {
  if (records_) records_->sortByColumn(identifier);
}

void KLRecordWindowController::syncSelectionToTable() {
  if (records_) records_->syncSelectionToTable();
}

void KLRecordWindowController::closeWindow() {
  delete window_.data();
  tableView_ = nullptr;
  records_.reset();
}

std::optional<KLPendingEdit> KLRecordWindowController::pendingTableOrProgramEdit(const KLObservable* document,
                                                                                const KLTextField& name,
                                                                                const KLCommitTextEdit& notes) const {
  if (name.isEdited()) return KLPendingEdit{document, KLDocument::Keys::programName, name.text()};
  if (notes.isEdited()) return KLPendingEdit{document, KLDocument::Keys::programDescrip, notes.toPlainText()};
  if (!tableView_ || !tableView_->hasUncommittedTyping()) return std::nullopt;
  const auto* editor = qobject_cast<const QLineEdit*>(tableView_->currentEditor());
  KLArrayTableModel* model = tableView_->tableModel();
  const int row = int(tableView_->editingRow());
  const int column = int(tableView_->editingColumn());
  if (!editor || !model || row < 0 || column < 0) return std::nullopt;
  const std::optional<QVariant> value = model->valueForEdit(model->index(row, column), editor->text());
  if (!value) return std::nullopt;
  return KLPendingEdit{model->objectAtRow(row).get(), model->columns()[column].keyPath, *value};
}

void KLRecordWindowController::inform(const QString& message, const QString& details) const {
  if (alert_) {
    alert_(message, details);
  } else {
    QApplication::beep();
  }
}
