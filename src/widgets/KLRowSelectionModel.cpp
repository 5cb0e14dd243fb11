#include "KLRowSelectionModel.h"

#include <algorithm>

namespace {

bool flagAt(const std::vector<char>& flags, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < flags.size() && flags[static_cast<std::size_t>(row)];
}

}  // namespace

KLRowSelectionModel::KLRowSelectionModel(QAbstractItemModel* model, QObject* owner)
    : QItemSelectionModel(model, owner) {
  if (!model) return;
  // Before the change, so that whoever hears of it after (a table that
  // selects the rows that came) finds the rows where they are.
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) rowsInsertedAt(first, last);
          });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) rowsRemovedAt(first, last);
          });
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { forget(); });
  connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { forget(); });
}

void KLRowSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
  select(index.isValid() ? QItemSelection(index, index) : QItemSelection(), command);
}

void KLRowSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
  if (command == NoUpdate) return;
  const std::vector<char> before = effective();
  std::vector<char> rows;
  if (command & (Toggle | Select | Deselect)) {
    const int count = model() ? model()->rowCount() : 0;
    rows.assign(static_cast<std::size_t>(count), 0);
    for (const QItemSelectionRange& range : selection) {
      if (!range.isValid() || range.parent().isValid()) continue;
      const int top = std::max(range.top(), 0), bottom = std::min(range.bottom(), count - 1);
      for (int row = top; row <= bottom; ++row) rows[static_cast<std::size_t>(row)] = 1;
    }
  }
  if (command & Clear) {
    committed_.clear();
    current_.clear();
  }
  if (!(command & Current)) {
    committed_ = effective();
    current_.clear();
  }
  if (command & (Toggle | Select | Deselect)) {
    currentCommand_ = command;
    current_ = std::move(rows);
  }
  changed(before);
}

void KLRowSelectionModel::selectRows(const QList<qsizetype>& rows) {
  const std::vector<char> before = effective();
  const int count = model() ? model()->rowCount() : 0;
  committed_.assign(static_cast<std::size_t>(count), 0);
  for (const qsizetype row : rows)
    if (row >= 0 && row < count) committed_[static_cast<std::size_t>(row)] = 1;
  current_.clear();
  changed(before);
}

void KLRowSelectionModel::clear() {
  select(QItemSelection(), Clear);
  QItemSelectionModel::clear();
}

void KLRowSelectionModel::reset() {
  committed_.clear();
  current_.clear();
  QItemSelectionModel::reset();
}

bool KLRowSelectionModel::isRowSelected(int row) const {
  bool selected = flagAt(committed_, row);
  if (current_.empty()) return selected;
  const bool inCurrent = flagAt(current_, row);
  if (currentCommand_ & Deselect) {
    selected = selected && !inCurrent;
  } else if (currentCommand_ & Toggle) {
    selected = selected != inCurrent;
  } else if (currentCommand_ & Select) {
    selected = selected || inCurrent;
  }
  return selected;
}

QList<int> KLRowSelectionModel::selectedRowList() const {
  QList<int> rows;
  const std::vector<char> selected = effective();
  for (std::size_t row = 0; row < selected.size(); ++row)
    if (selected[row]) rows.append(static_cast<int>(row));
  return rows;
}

std::vector<char> KLRowSelectionModel::effective() const {
  if (current_.empty()) return committed_;
  std::vector<char> selected(std::max(committed_.size(), current_.size()), 0);
  for (std::size_t row = 0; row < selected.size(); ++row) selected[row] = isRowSelected(static_cast<int>(row));
  return selected;
}

void KLRowSelectionModel::changed(const std::vector<char>& before) {
  const std::vector<char> after = effective();
  const std::size_t count = std::max(before.size(), after.size());
  const auto at = [](const std::vector<char>& flags, std::size_t row) { return row < flags.size() && flags[row]; };
  const int lastColumn = model() ? model()->columnCount() - 1 : -1;
  QItemSelection selected, deselected;
  qsizetype runs = 0;
  bool any = false;
  for (std::size_t row = 0; row < count;) {
    const bool was = at(before, row), is = at(after, row);
    if (was == is) {
      ++row;
      continue;
    }
    any = true;
    std::size_t end = row + 1;
    while (end < count && at(before, end) == was && at(after, end) == is) ++end;
    if (++runs <= kMaxReportedRuns && lastColumn >= 0) {
      (is ? selected : deselected)
          .select(model()->index(int(row), 0), model()->index(int(end - 1), lastColumn));
    }
    row = end;
  }
  if (!any) return;
  if (runs > kMaxReportedRuns) {
    selected.clear();
    deselected.clear();
  }
  Q_EMIT selectionChanged(selected, deselected);
}

void KLRowSelectionModel::rowsInsertedAt(int first, int last) {
  const std::size_t count = static_cast<std::size_t>(last - first + 1);
  for (std::vector<char>* flags : {&committed_, &current_}) {
    if (static_cast<std::size_t>(first) < flags->size())
      flags->insert(flags->begin() + first, count, 0);
  }
}

void KLRowSelectionModel::rowsRemovedAt(int first, int last) {
  for (std::vector<char>* flags : {&committed_, &current_}) {
    const std::size_t from = std::min(static_cast<std::size_t>(first), flags->size());
    const std::size_t to = std::min(static_cast<std::size_t>(last) + 1, flags->size());
    flags->erase(flags->begin() + static_cast<std::ptrdiff_t>(from), flags->begin() + static_cast<std::ptrdiff_t>(to));
  }
}

void KLRowSelectionModel::forget() {
  committed_.clear();
  current_.clear();
}
