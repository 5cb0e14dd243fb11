#pragma once

// KLArrayTableModel: an array controller's arranged objects as a Qt table
// model, for the windows' table views.
//
// - Rows are the controller's arranged objects; columns are declared with an
//   identifier, a title, the key path shown and edited, and optionally a
//   formatter (KLFormatter) that prints and reads the cell. Row numbers are
//   positions, not data: views draw them (a header or a delegate), so that
//   inserting a row changes no other row's data.
// - Fine-grained signals: an insertion or removal of arranged objects in one
//   contiguous run gives rowsInserted / rowsRemoved; a change of any key of
//   an arranged object gives dataChanged for its row. Only a whole new
//   arrangement (a filter or sort change, new content) or a change of several
//   separate runs resets the model.
// - Editing (setData with text, or with a value when there is no formatter):
//   the formatter reads the text, the object validates the value
//   (validateValue), then the value is set by key. A refusal leaves the object
//   as it was and keeps the message in lastError(), for the view to show.
// - refreshColumn() tells views that a column's texts changed although no
//   object did (a new display format, a new formatter setting).
//
// Main thread only.

#include "KLArrayController.h"
#include "KLFormatter.h"

#include <QAbstractTableModel>

#include <unordered_map>

class KLArrayTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Column {
    QString identifier;
    QString title;
    QString keyPath;                         // shown and edited
    const KLFormatter* formatter = nullptr;  // not owned; none: the value's own text
    bool editable = false;
  };

  explicit KLArrayTableModel(KLArrayController& controller, QObject* parent = nullptr);
  ~KLArrayTableModel() override;

  void setColumns(const QList<Column>& columns);
  const QList<Column>& columns() const { return columns_; }
  int columnWithIdentifier(const QString& identifier) const;
  void setColumnEditable(const QString& identifier, bool editable);
  void setColumnTitle(const QString& identifier, const QString& title);
  void refreshColumn(const QString& identifier);

  KLObjectPtr objectAtRow(int row) const;
  // The row of an arranged object, or -1.
  int rowOfObject(const KLObservable* object) const;
  // Between the announcement of an arrangement change and its end: rows may
  // be about to go, and what views report meanwhile (a selection losing a
  // row that is only moving) is not the user's doing.
  bool isChangingArrangement() const { return pending_ != Pending::None; }
  QString lastError() const { return lastError_; }
  // The value `text` typed in the cell at `index` gives, read by its column's
  // formatter and accepted by its object, without storing it; none when it
  // would be refused.
  std::optional<QVariant> valueForEdit(const QModelIndex& index, const QString& text) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  class Watcher;
  friend class Watcher;
  void arrangementWillChange(const KLChange& change);
  void arrangementDidChange(const KLChange& change);
  void membersDidChange(const std::vector<KLObserver::BatchedChange>& changes);
  bool showsKey(const KLObservable& object, const QString& key);
  void memberDidChange(KLObservable* object, const QString& key);

  KLArrayController& controller_;
  QList<Column> columns_;
  std::unique_ptr<Watcher> watcher_;
  enum class Pending { None, Insert, Remove, Reset } pending_ = Pending::None;
  QString lastError_;
  std::unordered_map<const KLClassDescription*, KLKeySet> shownKeys_;
};
