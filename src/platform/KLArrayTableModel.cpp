/*
 * Maps the controller's rows and the declared columns onto Qt's model calls without copying the
 * rows: counts, cells and positions are read from the controller at each call. A nested watcher
 * takes in two streams. The prior and final notices of an arrangement change become a begin and an
 * end call, linked by pending_, and member changes become dataChanged after a per-class cache of
 * key sets has dropped those that no column shows. Edits run the other way, through formatter and
 * validation to the object's key, and the signal for the edited row comes back through the
 * watcher.
 */
#include "KLArrayTableModel.h"

namespace {

// Only the address counts: it is the context of the arrangement's registration, and the watcher
// compares pointers, so the character itself is not read.
const char kArrangedChannel = 'a';

// The run of rows a list change covers, when it is one contiguous run.
bool contiguous(const QList<qsizetype>& indexes) {
  // Compares the ends with the size, which relies on ascending indexes without duplicates: 3, 4, 5
  // gives 5 - 3 + 1 = 3 and matches, while 3, 5 gives 3 against a size of 2.
  return !indexes.isEmpty() && indexes.last() - indexes.first() + 1 == indexes.size();
}

}  // namespace

// Hears the controller's arrangement, and through the controller every
// change of its members.
class KLArrayTableModel::Watcher final : public KLObserver, public KLArrayController::MemberListener {
 public:
  explicit Watcher(KLArrayTableModel& model) : model_(model) {}
  void observeValueForKeyPath(const QString&, KLObservable*, const KLChange& change,
                              KLObservationContext context) override {
    if (context != &kArrangedChannel) return;
    // KLObserving::Prior brings a notice before the change as well as after it. Qt needs both,
    // since its begin calls must come while the old rows are still in place.
    if (change.isPrior) {
      model_.arrangementWillChange(change);
    } else {
      model_.arrangementDidChange(change);
    }
  }
  void memberDidChange(KLObservable* object, const QString& key) override { model_.memberDidChange(object, key); }
  void membersDidChange(const std::vector<BatchedChange>& changes) override { model_.membersDidChange(changes); }

 private:
  KLArrayTableModel& model_;
};

// The controller is kept by reference and is still called in the destructor, so it has to outlive
// the model.
KLArrayTableModel::KLArrayTableModel(KLArrayController& controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), watcher_(std::make_unique<Watcher>(*this)) {
  controller_.addObserver(watcher_.get(), "arrangedObjects", KLObserving::Prior, &kArrangedChannel);
  controller_.addMemberListener(watcher_.get());
}

KLArrayTableModel::~KLArrayTableModel() {
  // The controller was given a bare pointer to the watcher, so this comes before the watcher is
  // destroyed.
  controller_.removeMemberListener(watcher_.get());
  watcher_.reset();  // removes every registration first
}

void KLArrayTableModel::setColumns(const QList<Column>& columns) {
  beginResetModel();
  columns_ = columns;
  // The cached sets were built from the old columns' key paths; kept, they would drop changes of
  // keys that only the new columns show.
  shownKeys_.clear();
  endResetModel();
}

int KLArrayTableModel::columnWithIdentifier(const QString& identifier) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].identifier == identifier) return i;
  return -1;
}

void KLArrayTableModel::setColumnEditable(const QString& identifier, bool editable) {
  const int column = columnWithIdentifier(identifier);
  if (column < 0) return;
  columns_[column].editable = editable;
  // No text changes here, but flags() now answers differently, and dataChanged makes views ask
  // again.
  refreshColumn(identifier);
}

void KLArrayTableModel::setColumnTitle(const QString& identifier, const QString& title) {
  const int column = columnWithIdentifier(identifier);
  if (column < 0 || columns_[column].title == title) return;
  columns_[column].title = title;
  Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void KLArrayTableModel::refreshColumn(const QString& identifier) {
  const int column = columnWithIdentifier(identifier);
  // Without rows the last index would be row -1, which is no valid range to signal.
  if (column < 0 || rowCount() == 0) return;
  Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
}

KLObjectPtr KLArrayTableModel::objectAtRow(int row) const {
  const KLObjectList& rows = controller_.arrangedObjects();
  return row >= 0 && row < rows.size() ? rows[row] : nullptr;
}

int KLArrayTableModel::rowOfObject(const KLObservable* object) const {
  return static_cast<int>(controller_.arrangedIndexOfObject(object));
}

int KLArrayTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a cell, and a table's cells have none.
  return parent.isValid() ? 0 : static_cast<int>(controller_.arrangedObjects().size());
}

int KLArrayTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant KLArrayTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const Column& column = columns_[index.column()];
  const KLObjectPtr object = objectAtRow(index.row());
  if (!object || column.keyPath.isEmpty()) return {};
  const QVariant value = object->valueForKeyPath(column.keyPath);
  if (!column.formatter) return value;
  // A value the formatter has no text for shows as an empty cell, not as the raw value. EditRole
  // gets this same text, so an editor starts from what the formatter prints.
  return column.formatter->stringForObjectValue(value).value_or(QString());
}

// Takes the same steps as setData() but neither stores the value nor touches lastError_, so it can
// be asked while the user is still typing.
std::optional<QVariant> KLArrayTableModel::valueForEdit(const QModelIndex& index, const QString& text) const {
  if (!index.isValid()) return std::nullopt;
  const Column& column = columns_[index.column()];
  const KLObjectPtr object = objectAtRow(index.row());
  if (!object || !column.editable) return std::nullopt;
  QVariant value = text;
  if (column.formatter) {
    const KLFormatterParse parse = column.formatter->getObjectValue(text);
    if (!parse.ok) return std::nullopt;
    value = parse.value;
  }
  if (!object->validateValue(value, column.keyPath, nullptr)) return std::nullopt;
  return value;
}

bool KLArrayTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const Column& column = columns_[index.column()];
  const KLObjectPtr object = objectAtRow(index.row());
  // A read-only cell or a missing row is refused without a message; only the formatter and the
  // validation set one.
  if (!object || !column.editable) return false;
  QVariant newValue = value;
  if (column.formatter) {
    const KLFormatterParse parse = column.formatter->getObjectValue(value.toString());
    if (!parse.ok) {
      lastError_ = parse.error;
      return false;
    }
    newValue = parse.value;
  }
  KLError error;
  if (!object->validateValue(newValue, column.keyPath, &error)) {
    lastError_ = error.description;
    return false;
  }
  lastError_.clear();
  // No dataChanged is emitted here: the object's own change notice reaches memberDidChange()
  // through the controller.
  object->setValueForKeyPath(newValue, column.keyPath);
  return true;
}

Qt::ItemFlags KLArrayTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (columns_[index.column()].editable) result |= Qt::ItemIsEditable;
  return result;
}

QVariant KLArrayTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size()) return {};
  return columns_[section].title;
}

void KLArrayTableModel::arrangementWillChange(const KLChange& change) {
  // Pending before the begin call: views drop the selection of removed rows
  // from within it, and listeners must know that is the arrangement
  // changing, not the user deselecting.
  if (change.kind == KLChangeKind::Insertion && contiguous(change.indexes)) {
    pending_ = Pending::Insert;
    // Qt takes the first and last row inclusively, so indexes 3, 4, 5 are passed as 3 and 5.
    beginInsertRows({}, static_cast<int>(change.indexes.first()), static_cast<int>(change.indexes.last()));
  } else if (change.kind == KLChangeKind::Removal && contiguous(change.indexes)) {
    pending_ = Pending::Remove;
    beginRemoveRows({}, static_cast<int>(change.indexes.first()), static_cast<int>(change.indexes.last()));
  } else {
    // Other kinds of change end here too, as do split runs such as rows 2 and 5, because one begin
    // call announces a single range.
    pending_ = Pending::Reset;
    beginResetModel();
  }
}

void KLArrayTableModel::arrangementDidChange(const KLChange&) {
  // Cleared before the end call, which emits signals: their listeners already find
  // isChangingArrangement() false. The end call follows what was announced, not the kind of this
  // change, so it matches its begin call.
  const Pending pending = std::exchange(pending_, Pending::None);
  switch (pending) {
    case Pending::Insert:
      endInsertRows();
      break;
    case Pending::Remove:
      endRemoveRows();
      break;
    case Pending::Reset:
      endResetModel();
      break;
    case Pending::None:
      break;
  }
}

bool KLArrayTableModel::showsKey(const KLObservable& object, const QString& key) {
  // Only keys that a column shows, directly or through a derived key, change
  // what the row displays.
  const KLClassDescription* description = &object.classDescription();
  // The set is worked out once per class and keyed by the description's address; setColumns()
  // empties the cache.
  auto shown = shownKeys_.find(description);
  if (shown == shownKeys_.end()) {
    QStringList paths;
    for (const Column& column : columns_)
      if (!column.keyPath.isEmpty()) paths.append(column.keyPath);
    shown = shownKeys_.emplace(description, KLKeySet(description->keysAffecting(paths))).first;
  }
  return shown->second.contains(key);
}

void KLArrayTableModel::membersDidChange(const std::vector<KLObserver::BatchedChange>& changes) {
  // One notice for the run of rows from the first to the last that changed.
  // A batch that changes a good part of the rows notifies them all: views
  // only fetch the rows they show, and finding each row would cost more.
  const bool most = static_cast<qsizetype>(changes.size()) * 4 > controller_.arrangedObjects().size();
  qsizetype first = -1, last = -1;
  for (const KLObserver::BatchedChange& change : changes) {
    bool shown = false;
    for (const QString& key : change.keys) shown = shown || showsKey(*change.object, key);
    if (!shown) continue;
    // Tested only after a change proved to be shown, so even a large batch of keys without a
    // column signals nothing.
    if (most && rowCount() > 0) {
      first = 0;
      last = rowCount() - 1;
      break;
    }
    const qsizetype row = controller_.arrangedIndexOfObject(change.object);
    // An object outside the current arrangement has no row.
    if (row < 0) continue;
    // Rows 7 and then 2 give the range 2 to 7, with the unchanged rows between. Only first needs
    // the test for -1, since max() already lifts last above it.
    first = first < 0 ? row : std::min(first, row);
    last = std::max(last, row);
  }
  if (first < 0 || columns_.isEmpty()) return;
  Q_EMIT dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), static_cast<int>(columns_.size()) - 1));
}

void KLArrayTableModel::memberDidChange(KLObservable* object, const QString& key) {
  // The key is tested before the row is looked up, which spares the search for changes nobody
  // sees.
  if (!showsKey(*object, key)) return;
  const qsizetype row = controller_.arrangedIndexOfObject(object);
  if (row < 0 || columns_.isEmpty()) return;
  // The whole row is signalled, as one key can feed several columns through derived keys.
  Q_EMIT dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), static_cast<int>(columns_.size()) - 1));
}
