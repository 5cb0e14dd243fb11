/*
 * Builds model objects whose setters change their fields inside changeValueForKey or
 * changeListForKey, the step through which KLObservable learns of a change. Each class also
 * describes its keys with a getter and a setter, so the same fields can be reached by key name.
 * The names in the description have to match those in the setters. The shelf holds its items by
 * shared pointer, so copies of its list refer to the same items.
 */
#pragma once

// Small observable objects for the platform tests: an item with a few keys
// and a container holding a list of items with in-place changes.

#include "platform/KLObservable.h"

#include <QList>
#include <QString>

#include <memory>

class TestItem : public KLObservable {
 public:
  // Fills the fields directly rather than through the setters, so building an item goes through no
  // change call.
  static std::shared_ptr<TestItem> make(const QString& name, const QString& kind = {}, int start = 0, int pages = 0) {
    auto item = std::make_shared<TestItem>();
    item->name_ = name;
    item->kind_ = kind;
    item->start_ = start;
    item->pages_ = pages;
    return item;
  }
  QString name() const { return name_; }
  void setName(const QString& v) { changeValueForKey(u"name", [&] { name_ = v; }); }
  QString kind() const { return kind_; }
  void setKind(const QString& v) { changeValueForKey(u"kind", [&] { kind_ = v; }); }
  int start() const { return start_; }
  void setStart(int v) { changeValueForKey(u"start", [&] { start_ = v; }); }
  int pages() const { return pages_; }
  void setPages(int v) { changeValueForKey(u"pages", [&] { pages_ = v; }); }

  const KLClassDescription& classDescription() const override {
    static const KLClassDescription d = KLClassDescription()
                                            .property("name", &TestItem::name, &TestItem::setName)
                                            .property("kind", &TestItem::kind, &TestItem::setKind)
                                            .property("start", &TestItem::start, &TestItem::setStart)
                                            .property("pages", &TestItem::pages, &TestItem::setPages);
    return d;
  }

 private:
  QString name_, kind_;
  int start_ = 0, pages_ = 0;
};

class TestShelf : public KLObservable {
 public:
  using Items = QList<std::shared_ptr<TestItem>>;
  QString label() const { return label_; }
  void setLabel(const QString& v) { changeValueForKey(u"label", [&] { label_ = v; }); }
  Items items() const { return items_; }
  void setItems(const Items& items) {
    // Both object lists are built as arguments, before the lambda runs, so the old one still holds
    // the items being replaced.
    changeListForKey(u"items", KLChangeKind::Setting, {}, KLObjectList(items_.begin(), items_.end()),
                     KLObjectList(items.begin(), items.end()), [&] { items_ = items; });
  }
  // Indexes are positions in the finished list, in ascending order, one for each item: X and Y at
  // 1 and 3 turn A, B into A, X, B, Y.
  void insertItems(const Items& items, const QList<qsizetype>& indexes) {
    changeListForKey(u"items", KLChangeKind::Insertion, indexes, {}, KLObjectList(items.begin(), items.end()), [&] {
      for (qsizetype i = 0; i < items.size(); ++i) items_.insert(indexes[i], items[i]);
    });
  }
  void removeItems(const QList<qsizetype>& indexes) {
    // Collected before the change, while the indexes still point at the items to be removed.
    KLObjectList removed;
    for (const qsizetype index : indexes) removed.append(items_[index]);
    changeListForKey(u"items", KLChangeKind::Removal, indexes, removed, {}, [&] {
      // Runs from the highest index down, which needs ascending indexes: taking 0 and 2 from A, B,
      // C removes C, then A. Going upwards, removing A first would leave index 2 past the end.
      for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) items_.removeAt(*it);
    });
  }
  const KLClassDescription& classDescription() const override {
    static const KLClassDescription d = KLClassDescription()
                                            .property("label", &TestShelf::label, &TestShelf::setLabel)
                                            .property("items", &TestShelf::items, &TestShelf::setItems)
                                            .listMutators("items", &TestShelf::insertItems, &TestShelf::removeItems);
    return d;
  }

 private:
  QString label_;
  Items items_;
};
