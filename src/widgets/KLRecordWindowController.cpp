#include "KLRecordWindowController.h"

#include "KLTableView.h"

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
