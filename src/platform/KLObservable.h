#pragma once

// Observation of properties by key, and key-value coding.
//
// An observable object (KLObservable) exposes properties by key. Its class
// describes them once (KLClassDescription): a getter and optional setter per
// key, whether the key holds a list of objects (to-many), and, for derived
// keys, the key paths whose changes affect it (dependent keys). Any property
// can then be read and written by key (valueForKey, setValueForKey), and any
// key path ("timecodeConverter.nativePgmStartTC", "arrangedObjects.elementType",
// "arrangedObjects.@sum.sceneCount") can be read and observed.
//
// Observing
// - addObserver(observer, keyPath, options, context) registers an observer;
//   its observeValueForKeyPath() is called synchronously, inside the setter
//   that makes the change, after the change. The context names the
//   registration: a window uses one context per purpose ("channel").
// - Options: New and Old ask for the new and old value in the change, Initial
//   for one notification at once, Prior for an extra notification before the
//   change. Absent values are invalid QVariants.
// - A change says its kind. Setting a property gives Setting. A list property
//   changed in place gives Insertion, Removal or Replacement, with the
//   positions and the inserted and removed objects.
// - Every set notifies, also when the new value equals the old one.
// - Dotted key paths are followed: a registration for "a.b" also observes "b"
//   on the object held in "a", and moves to the new object when "a" changes.
//   Through a list ("arrangedObjects.elementType") it observes every element.
//   Such notifications are of kind Setting. The value of a path through a list
//   is the list of the elements' values, or the result of a collection
//   operator: "@count", "@sum.k" (absent counts 0, empty gives 0),
//   "@distinctUnionOfObjects.k" (distinct present values, in first-seen order).
// - The key "*" (KLObservable::kAnyKey) observes every key of one object
//   with one registration: the notification names the key that changed
//   (lists use it to keep themselves arranged). With Old and New it carries
//   that key's values too, so one registration per object can stand for one
//   per key (undo by observation uses it).
// - Dependent keys: observers of a derived key are told of every change of a
//   key path listed as affecting it; the old value is the derived value before
//   the first of the changes that nest, the new value the one after the last.
//
// Ownership rule
// - The observed object owns its registrations; observers are not retained.
// - A KLObserver knows its registrations: destroying an observer removes them
//   all, and destroying an observed object removes every registration on it
//   (and the forwarding it did for dotted paths). Either side may go first.
// - Removing any registration during a notification is safe: it receives
//   nothing more, and its memory is reclaimed once no notification is under
//   way. An object may even be destroyed by one of its own observers while it
//   notifies: the observers not yet told are not told.
// - Closure observers (observe()) live as long as the KLObservationToken that
//   is returned.
//
// Batches of changes
// - A KLChangeBatch open on the stack (batches nest; the outermost counts)
//   holds back notifications of "*" registrations whose observer takes them
//   in batches (KLObserver::takesBatchedChanges()): each such observer is told
//   once, when the batch ends, of every object that changed during it and of
//   the keys that changed (observeBatchedChanges()), in the order the objects
//   first changed. An object destroyed, or a registration removed, before the
//   end is left out. Every other registration (a key, a dotted path, old and
//   new values, dependent keys, undo by observation) is told at once, as
//   always. One user gesture that changes thousands of objects (a ripple, its
//   undo) so costs a list or a table one pass instead of thousands.
//
// Threads: observation is for the main thread. An object that nothing observes
// can be made and filled on another thread (the importer does) and handed
// over; a debug build asserts that an observed object changes on the main
// thread only.
//
// Writing a setter: wrap the assignment in changeValueForKey(key, ...), which
// is free when nothing observes the object. List properties use
// changeListForKey() with the kind, positions and objects of the change.

#include "KLAddressSlot.h"
#include "KLError.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

class KLObservable;
class KLObserver;
struct KLRegistration;
struct KLRegistration;

// The registrations on one object, in registration order, whatever their
// key; removed ones leave a null slot until the table is compacted. Kept in
// the object itself, with room for the few an object usually has, so that a
// change finds its registrations without another memory access.
struct KLObservationTable {
  QVarLengthArray<KLRegistration*, 4> regs;
  std::uint32_t dead = 0;
  std::int32_t dispatching = 0;  // notifications iterating it
  bool needsCompaction = false;
  bool empty() const { return regs.isEmpty(); }
};

using KLObjectPtr = std::shared_ptr<KLObservable>;
using KLObjectList = QList<KLObjectPtr>;

Q_DECLARE_METATYPE(KLObjectPtr)
Q_DECLARE_METATYPE(KLObjectList)

namespace KLObserving {
enum Option : int {
  New = 0x01,
  Old = 0x02,
  Initial = 0x04,
  Prior = 0x08,
};
}

enum class KLChangeKind { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };

struct KLChange {
  KLChangeKind kind = KLChangeKind::Setting;
  QVariant oldValue;  // with Old; invalid when absent
  QVariant newValue;  // with New; invalid when absent
  // List changes: positions (after an insertion, before a removal) and the
  // objects removed (or replaced) and inserted (or replacing).
  QList<qsizetype> indexes;
  KLObjectList oldObjects;
  KLObjectList newObjects;
  bool isPrior = false;
};

// Observation channel: the context that names a registration.
using KLObservationContext = const void*;

class KLObserver {
 public:
  KLObserver() = default;
  virtual ~KLObserver();
  KLObserver(const KLObserver&) = delete;
  KLObserver& operator=(const KLObserver&) = delete;

  virtual void observeValueForKeyPath(const QString& keyPath, KLObservable* object, const KLChange& change,
                                      KLObservationContext context) = 0;

  // The keys of one object in a batch, each once, in the order they first
  // changed: the texts of KLObservable::internedKey(), held by address.
  class KeyList {
   public:
    class const_iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = QString;
      using difference_type = std::ptrdiff_t;
      using pointer = const QString*;
      using reference = const QString&;
      const_iterator() = default;
      explicit const_iterator(const QString* const* at) : at_(at) {}
      reference operator*() const { return **at_; }
      pointer operator->() const { return *at_; }
      const_iterator& operator++() {
        ++at_;
        return *this;
      }
      const_iterator operator++(int) { return const_iterator(at_++); }
      bool operator==(const const_iterator&) const = default;

     private:
      const QString* const* at_ = nullptr;
    };
    const_iterator begin() const { return const_iterator(keys_.cbegin()); }
    const_iterator end() const { return const_iterator(keys_.cend()); }
    qsizetype size() const { return keys_.size(); }
    bool contains(QStringView key) const;
    // Adds the key unless it is there.
    void add(QStringView key);
    // The same for a key that is already KLObservable::internedKey's text.
    void addInterned(const QString& kept) {
      for (const QString* known : keys_)
        if (known == &kept) return;
      keys_.append(&kept);
    }

   private:
    QVarLengthArray<const QString*, 2> keys_;
  };

  // Observers of "*" that return true are told of a batch's changes at its
  // end, in one call per context, instead of one call per change.
  struct BatchedChange {
    KLObservable* object;
    KeyList keys;  // each key once, in the order they first changed
  };
  virtual bool takesBatchedChanges() const { return false; }
  virtual void observeBatchedChanges(const std::vector<BatchedChange>& changes, KLObservationContext context);

  // Removes every registration of this observer.
  void removeAllObservations();
  qsizetype observationCount() const { return static_cast<qsizetype>(registrations_.size()); }

 private:
  friend struct KLObservationRegistry;
  std::vector<KLRegistration*> registrations_;
};

// Holds back batched notifications while it lives (see "Batches of changes").
class KLChangeBatch {
 public:
  KLChangeBatch();
  ~KLChangeBatch();
  KLChangeBatch(const KLChangeBatch&) = delete;
  KLChangeBatch& operator=(const KLChangeBatch&) = delete;
  static bool isOpen();
};

// Keeps a closure observation alive; removing it on destruction.
class KLObservationToken {
 public:
  KLObservationToken() = default;
  KLObservationToken(KLObservationToken&&) noexcept = default;
  KLObservationToken& operator=(KLObservationToken&&) noexcept = default;
  ~KLObservationToken() = default;
  void reset() { observer_.reset(); }
  bool isActive() const { return observer_ && observer_->observationCount() > 0; }

 private:
  friend class KLObservable;
  explicit KLObservationToken(std::unique_ptr<KLObserver> observer) : observer_(std::move(observer)) {}
  std::unique_ptr<KLObserver> observer_;
};

// Value conversion between typed properties and QVariant. Absent values
// (nullopt, null QString, null pointer) are invalid QVariants.
template <class T, class = void>
struct KLValueTraits {
  static QVariant toVariant(const T& value) { return QVariant::fromValue(value); }
  static T fromVariant(const QVariant& value) { return value.value<T>(); }
};
template <class T>
struct KLValueTraits<std::optional<T>> {
  static QVariant toVariant(const std::optional<T>& value) { return value ? KLValueTraits<T>::toVariant(*value) : QVariant(); }
  static std::optional<T> fromVariant(const QVariant& value) {
    if (!value.isValid() || !value.canConvert<T>()) return std::nullopt;
    return KLValueTraits<T>::fromVariant(value);
  }
};
template <>
struct KLValueTraits<QString> {
  static QVariant toVariant(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }
  static QString fromVariant(const QVariant& value) { return value.isValid() ? value.toString() : QString(); }
};
template <class T>
struct KLValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<KLObservable, T>>> {
  static QVariant toVariant(const std::shared_ptr<T>& value) {
    return value ? QVariant::fromValue(KLObjectPtr(value)) : QVariant();
  }
  static std::shared_ptr<T> fromVariant(const QVariant& value) {
    return std::dynamic_pointer_cast<T>(value.value<KLObjectPtr>());
  }
};
template <class T>
struct KLValueTraits<QList<std::shared_ptr<T>>, std::enable_if_t<std::is_base_of_v<KLObservable, T>>> {
  static QVariant toVariant(const QList<std::shared_ptr<T>>& list) {
    if constexpr (std::is_same_v<T, KLObservable>) {
      return QVariant::fromValue(list);
    } else {
      KLObjectList objects;
      objects.reserve(list.size());
      for (const auto& item : list) objects.append(item);
      return QVariant::fromValue(objects);
    }
  }
  static QList<std::shared_ptr<T>> fromVariant(const QVariant& value) {
    const KLObjectList objects = value.value<KLObjectList>();
    QList<std::shared_ptr<T>> list;
    list.reserve(objects.size());
    for (const auto& object : objects)
      if (auto typed = std::dynamic_pointer_cast<T>(object)) list.append(std::move(typed));
    return list;
  }
};

template <class V>
struct KLIsObjectList : std::false_type {};
template <class T>
struct KLIsObjectList<QList<std::shared_ptr<T>>> : std::true_type {};

// The properties of one class, by key. Built once per class; a subclass's
// description starts from its base's.
class KLClassDescription {
 public:
  struct Property {
    std::function<QVariant(const KLObservable&)> get;
    std::function<void(KLObservable&, const QVariant&)> set;  // empty: read-only
    QStringList affectingKeyPaths;                            // dependent key sources
    bool toMany = false;
    // Lists: insert objects at positions (ascending, as after the insertion)
    // and remove the objects at positions. Without them a list is changed by
    // setting it whole.
    std::function<void(KLObservable&, const KLObjectList&, const QList<qsizetype>&)> insertAt;
    std::function<void(KLObservable&, const QList<qsizetype>&)> removeAt;
  };

  KLClassDescription() = default;
  KLClassDescription(const KLClassDescription& other) : properties_(other.properties_) { reindex(); }
  KLClassDescription& operator=(const KLClassDescription& other) {
    properties_ = other.properties_;
    reindex();
    return *this;
  }

  // A stored property with a typed getter and setter.
  template <class C, class R, class A>
  KLClassDescription& property(const QString& key, R (C::*getter)() const, void (C::*setter)(A)) {
    using Value = std::remove_cvref_t<R>;
    Property p;
    p.get = [getter](const KLObservable& o) { return KLValueTraits<Value>::toVariant((static_cast<const C&>(o).*getter)()); };
    p.set = [setter](KLObservable& o, const QVariant& v) {
      (static_cast<C&>(o).*setter)(KLValueTraits<std::remove_cvref_t<A>>::fromVariant(v));
    };
    p.toMany = KLIsObjectList<Value>::value;
    store(key, std::move(p));
    return *this;
  }

  // A read-only property (derived when affectingKeyPaths is not empty).
  template <class C, class R>
  KLClassDescription& readOnly(const QString& key, R (C::*getter)() const, QStringList affectingKeyPaths = {}) {
    using Value = std::remove_cvref_t<R>;
    Property p;
    p.get = [getter](const KLObservable& o) { return KLValueTraits<Value>::toVariant((static_cast<const C&>(o).*getter)()); };
    p.affectingKeyPaths = std::move(affectingKeyPaths);
    p.toMany = KLIsObjectList<Value>::value;
    store(key, std::move(p));
    return *this;
  }

  // A derived property that can also be set (the setter decides what it
  // stores).
  template <class C, class R, class A>
  KLClassDescription& derived(const QString& key, R (C::*getter)() const, void (C::*setter)(A),
                              QStringList affectingKeyPaths) {
    property(key, getter, setter);
    properties_.find(key)->second.affectingKeyPaths = std::move(affectingKeyPaths);
    return *this;
  }

  // In-place changes of a list property: `insert(objects, indexes)` and
  // `remove(indexes)` with typed objects.
  template <class C, class T>
  KLClassDescription& listMutators(const QString& key,
                                   void (C::*insert)(const QList<std::shared_ptr<T>>&, const QList<qsizetype>&),
                                   void (C::*remove)(const QList<qsizetype>&)) {
    const auto it = properties_.find(key);
    if (it == properties_.end()) return *this;
    it->second.insertAt = [insert](KLObservable& o, const KLObjectList& objects, const QList<qsizetype>& indexes) {
      QList<std::shared_ptr<T>> typed;
      typed.reserve(objects.size());
      for (const KLObjectPtr& object : objects) typed.append(std::dynamic_pointer_cast<T>(object));
      (static_cast<C&>(o).*insert)(typed, indexes);
    };
    it->second.removeAt = [remove](KLObservable& o, const QList<qsizetype>& indexes) {
      (static_cast<C&>(o).*remove)(indexes);
    };
    return *this;
  }

  // A property given by closures.
  KLClassDescription& custom(const QString& key, Property property) {
    store(key, std::move(property));
    return *this;
  }

  const Property* find(QStringView key) const;
  QStringList keys() const;
  // The keys of this class whose change can change the value at one of the
  // key paths: each path's first key and, for derived keys, the keys their
  // sources start with, followed through further derived keys.
  QSet<QString> keysAffecting(const QStringList& keyPaths) const;

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(QStringView key) const noexcept { return qHash(key); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
  };
  void store(const QString& key, Property property);
  // The keys again, in one short array: a class has a few dozen, and a
  // setter's key is usually the very text the class was described with, so
  // find() mostly compares addresses (see KLObservable.cpp).
  struct IndexEntry {
    const QChar* data;
    qsizetype size;
    const Property* property;
  };
  static constexpr std::size_t kIndexedProperties = 48;
  // index_'s entries by the address of their keys' characters, open
  // addressed: an entry's position + 1, 0 for none.
  static constexpr int kAddressBits = 6;
  static constexpr std::size_t kAddressSlots = std::size_t{1} << kAddressBits;
  void reindex();
  std::unordered_map<QString, Property, KeyHash, KeyEqual> properties_;
  std::vector<IndexEntry> index_;
  std::array<std::uint8_t, kAddressSlots> byAddress_{};
};

// Objects held by shared pointers (records in lists) can be found again from
// a notification's raw pointer: weak_from_this().
class KLObservable : public std::enable_shared_from_this<KLObservable> {
 public:
  static constexpr QStringView kAnyKey = u"*";
  // The key as a text kept for the whole run and shared by every "*"
  // notification of it: the same key gives the same string (and text data),
  // so observers can recognise it by address instead of hashing it each
  // time. Keys come from code, a limited set.
  static const QString& internedKey(QStringView key);
  // The same, and the kept text shares `key`'s data from now on: a class
  // interns its keys as it describes them, so that a setter passing the very
  // key it was described with is recognised by address, without comparing.
  static const QString& adoptKey(const QString& key);
  // Whether two keys are the same: by address first, which is how the texts
  // of notifications and of class descriptions usually meet.
  static bool isSameKey(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
  }

  KLObservable();
  virtual ~KLObservable();
  KLObservable(const KLObservable&) = delete;
  KLObservable& operator=(const KLObservable&) = delete;

  // The class's properties. Subclasses override and start from their base's.
  virtual const KLClassDescription& classDescription() const;

  // Key-value coding. An unknown key logs a diagnostic and reads as absent;
  // setting a read-only or unknown key logs and changes nothing. Objects
  // whose keys are not known in advance (settings by name) override both.
  virtual QVariant valueForKey(QStringView key) const;
  virtual void setValueForKey(const QVariant& value, QStringView key);
  QVariant valueForKeyPath(QStringView keyPath) const;
  void setValueForKeyPath(const QVariant& value, QStringView keyPath);
  // In-place changes of a list property, through its mutators when it has
  // them (so that observers hear an insertion or removal), else by setting
  // the whole list. Positions as for KLChange.
  void insertObjectsForKey(const KLObjectList& objects, const QList<qsizetype>& indexes, QStringView key);
  void removeObjectsForKey(const QList<qsizetype>& indexes, QStringView key);

  // The text at `key` folded for a search that ignores case and accents (as
  // KLPredicate's contains[cd] folds it), when the object keeps it folded
  // (kept up to date as the value changes), so that a search folds nothing;
  // nullptr when it keeps none for `key`. Default: none.
  virtual const QString* foldedTextForKey(QStringView key) const;

  // Validation before a binding or an edit sets a value. May replace the
  // value; a refusal fills `error` with the text to show. Default: accept.
  virtual bool validateValue(QVariant& value, QStringView key, KLError* error) const;

  // Observation.
  void addObserver(KLObserver* observer, const QString& keyPath, int options, KLObservationContext context);
  // Removes the most recent registration of observer for keyPath (with that
  // context, when one is given). Nothing happens when there is none.
  void removeObserver(KLObserver* observer, const QString& keyPath,
                      std::optional<KLObservationContext> context = std::nullopt);
  [[nodiscard]] KLObservationToken observe(const QString& keyPath, int options,
                                           std::function<void(const KLChange&)> callback);
  bool isObserved() const { return observationCount() > 0; }
  // Registrations on this object, forwarding for paths and dependencies
  // included.
  qsizetype observationCount() const;

  // One-way bindings: the property `binding` of this object takes the value
  // at `keyPath` of `source` when bound and after every change there, until
  // unbound (or either object goes). Binding again replaces the binding.
  struct BindingInfo {
    KLObservable* observedObject;
    QString keyPath;
  };
  void bind(const QString& binding, KLObservable* source, const QString& keyPath);
  void unbind(const QString& binding);
  std::optional<BindingInfo> infoForBinding(const QString& binding) const;

  // Notification by hand, for changes a setter helper does not cover.
  void willChangeValueForKey(QStringView key);
  void didChangeValueForKey(QStringView key);

 protected:
  // Runs `assign` between the notifications of a Setting change of `key`.
  template <class F>
  void changeValueForKey(QStringView key, F&& assign) {
    if (table_.empty()) {
      assign();
      return;
    }
    willChangeValueForKey(key);
    assign();
    didChangeValueForKey(key);
  }

  // Runs `mutate` between the notifications of a change of the list property
  // `key`: Insertion (indexes are the positions after the change, newObjects
  // the inserted objects), Removal (positions before, oldObjects the removed
  // ones), Replacement (both), or Setting (the whole list).
  template <class F>
  void changeListForKey(QStringView key, KLChangeKind kind, const QList<qsizetype>& indexes,
                        const KLObjectList& oldObjects, const KLObjectList& newObjects, F&& mutate) {
    if (table_.empty()) {
      mutate();
      return;
    }
    KLChange info{kind, {}, {}, indexes, oldObjects, newObjects, false};
    willChange(key, info);
    mutate();
    didChange(key, info);
  }

  // The two halves of a change, for changes that span several keys.
  void willChange(QStringView key, const KLChange& info);
  void didChange(QStringView key, const KLChange& info);

 private:
  friend struct KLObservationRegistry;
  struct Binding;
  KLObservationTable table_;
  std::unique_ptr<std::vector<Binding>> bindings_;
};
