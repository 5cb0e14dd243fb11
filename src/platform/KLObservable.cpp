#include "KLObservable.h"

#include "KLLog.h"
#include "KLVariant.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

// How it works
//
// Every observation is a tree of registrations. The root (role Top) sits in
// the observed object's table under the first key of its path and belongs to
// an observer. A root for a dotted path keeps children: one registration for
// the rest of the path on the object held under its key, or one on every
// element when that key holds a list. A registration for a derived key keeps
// one Dependency child, on the same object, for each key path that affects it.
//
// A change of key K on object O runs in two phases over O's registrations
// for K. The will phase climbs from each registration to its root, which
// captures the old value (once, however many of its sources are changing),
// and the did phase climbs again: each registration for a path re-targets its
// children onto the objects now along the path, and the root delivers once the
// last nested change has ended.
//
// Registrations are removed by tombstoning their slot; tables compact when no
// notification is iterating them, and removed registrations are freed once
// no notification is under way anywhere.

namespace {

enum class Role : std::uint8_t { Top, PathChild, Dependency };

// The change that forwarding and plain setters pass on: a Setting.
const KLChange& settingChange() {
  static const KLChange change;
  return change;
}

}  // namespace

struct KLRegistrationChildren;

// One cache line: windows keep several per record, for hundreds of
// thousands of records.
struct KLRegistration {
  KLObservable* object = nullptr;
  KLObserver* observer = nullptr;
  // Top: the observer's context. Path children and dependencies: the
  // registration they forward to.
  union Link {
    KLObservationContext context;
    KLRegistration* parent;
  } link{nullptr};
  const QString* keyPath = nullptr;  // kept for the run (KLObservable::internedKey)
  std::unique_ptr<KLRegistrationChildren> children;
  std::uint32_t index = 0;  // its slot in its object's table
  std::uint32_t observerIndex = 0;
  std::int32_t captureSlot = -1;  // where the will phase left the old value
  // A "*" registration whose observer takes batches: the held batch (its
  // serial) and the entry in it for this object, while a batch holds one.
  std::uint32_t heldSerial = 0;
  std::uint32_t heldIndex = 0;
  std::uint16_t pendingWill = 0;
  std::uint8_t keyLength = 0;  // kLongKey: the first key is longer, found again
  std::uint8_t options : 4 = 0;
  std::uint8_t roleBits : 2 = 0;
  std::uint8_t alive : 1 = 1;
  std::uint8_t anyKey : 1 = 0;  // its key path is "*": told of every key

  static constexpr std::uint8_t kLongKey = 255;
  Role role() const { return static_cast<Role>(roleBits); }
  KLObservationContext context() const { return role() == Role::Top ? link.context : nullptr; }
  KLRegistration* parent() const { return role() == Role::Top ? nullptr : link.parent; }
  qsizetype firstKeyLength() const {
    if (keyLength < kLongKey) return keyLength;
    const qsizetype dot = keyPath->indexOf(QLatin1Char('.'));
    return dot < 0 ? keyPath->size() : dot;
  }
  QStringView key() const { return QStringView(*keyPath).left(firstKeyLength()); }
  QStringView rest() const {
    const qsizetype length = firstKeyLength();
    return length < keyPath->size() ? QStringView(*keyPath).mid(length + 1) : QStringView();
  }
  const KLClassDescription::Property* property() const { return object->classDescription().find(key()); }
};
static_assert(sizeof(KLRegistration) <= 64);

struct KLElementChild {
  KLRegistration* reg;
  int count;  // how often the element is in the list
};

struct KLRegistrationChildren {
  std::vector<KLRegistration*> dependencies;
  KLRegistration* single = nullptr;
  std::unordered_map<KLObservable*, KLElementChild> elements;
};

// Drops the empty slots of a table (KLObservable.h).
static void compactTable(KLObservationTable& table) {
  qsizetype next = 0;
  for (KLRegistration* reg : table.regs) {
    if (!reg) continue;
    reg->index = static_cast<std::uint32_t>(next);
    table.regs[next++] = reg;
  }
  table.regs.resize(next);
  table.dead = 0;
  table.needsCompaction = false;
}

// Registrations come from blocks, not one allocation each: windows register
// hundreds of thousands of them.
class KLRegistrationPool {
 public:
  KLRegistration* make() {
    if (free_.empty()) grow();
    void* memory = free_.back();
    free_.pop_back();
    return new (memory) KLRegistration;
  }
  void release(KLRegistration* reg) {
    reg->~KLRegistration();
    free_.push_back(reg);
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  void grow() {
    blocks_.emplace_back(new Storage[kBlock]);
    Storage* block = blocks_.back().get();
    free_.reserve(free_.size() + kBlock);
    for (std::size_t i = kBlock; i > 0; --i) free_.push_back(&block[i - 1]);
  }
  struct alignas(KLRegistration) Storage {
    unsigned char bytes[sizeof(KLRegistration)];
  };
  std::vector<std::unique_ptr<Storage[]>> blocks_;
  std::vector<void*> free_;
};

// The notifications a batch holds back: per observer and context, the objects
// that changed (in first-change order) and their keys. Each registration
// knows its entry (heldSerial, heldIndex), so neither holding a change nor
// dropping one of a registration that goes needs a search.
namespace {
struct PendingBatch {
  KLObserver* observer;
  KLObservationContext context;
  std::uint32_t serial;  // never 0 while it holds changes; 0 once being told
  std::vector<KLObserver::BatchedChange> changes;
};
struct BatchState {
  int depth = 0;
  std::vector<PendingBatch> pending;
  std::vector<PendingBatch>* delivering = nullptr;  // the round being told
  std::uint32_t lastSerial = 0;
  // How many objects each observer heard of in its last batch: a gesture is
  // often repeated (ripple, undo, redo), and room made at once is not copied
  // again and again as the batch grows.
  struct SizeHint {
    const KLObserver* observer;
    KLObservationContext context;
    std::size_t size;
  };
  std::vector<SizeHint> sizeHints;
  bool holdsAnything() const { return !pending.empty() || delivering; }
  std::uint32_t nextSerial() {
    if (++lastSerial == 0) ++lastSerial;
    return lastSerial;
  }
};
BatchState& batchState() {
  static BatchState state;
  return state;
}
}  // namespace

struct KLObservationRegistry {
  using Table = KLObservationTable;

  static int& dispatchDepth() {
    static int depth = 0;
    return depth;
  }
  static std::vector<KLRegistration*>& graveyard() {
    static std::vector<KLRegistration*> regs;
    return regs;
  }
  static KLRegistrationPool& pool() {
    static KLRegistrationPool instance;
    return instance;
  }
  // Old values captured in will phases, by slot, until their did phases
  // take them; emptied whenever none is waiting.
  static std::vector<QVariant>& captured() {
    static std::vector<QVariant> values;
    return values;
  }
  static std::size_t& waitingCaptures() {
    static std::size_t count = 0;
    return count;
  }
  static void capture(KLRegistration* reg, QVariant value) {
    reg->captureSlot = static_cast<std::int32_t>(captured().size());
    captured().push_back(std::move(value));
    ++waitingCaptures();
  }
  static QVariant takeCaptured(KLRegistration* reg) {
    if (reg->captureSlot < 0) return {};
    QVariant value = std::move(captured()[static_cast<std::size_t>(reg->captureSlot)]);
    dropCapture(reg);
    return value;
  }
  static void dropCapture(KLRegistration* reg) {
    if (reg->captureSlot < 0) return;
    reg->captureSlot = -1;
    if (--waitingCaptures() == 0) captured().clear();
  }
  static void endOfNotifications() {
    if (graveyard().empty()) return;
    std::vector<KLRegistration*> dead;
    dead.swap(graveyard());
    for (KLRegistration* reg : dead) pool().release(reg);
  }

  // The objects whose notifications are under way, innermost last: an
  // object destroyed meanwhile is marked, and its table (part of it) is not
  // touched again.
  struct DispatchFrame {
    KLObservable* object;
    bool gone;
  };
  static std::vector<DispatchFrame>& dispatchFrames() {
    static std::vector<DispatchFrame> frames;
    return frames;
  }

  // Marks an object's table busy while a notification iterates it.
  struct DispatchGuard {
    explicit DispatchGuard(KLObservable* object) {
      ++object->table_.dispatching;
      dispatchFrames().push_back({object, false});
      ++dispatchDepth();
    }
    ~DispatchGuard() {
      const DispatchFrame frame = dispatchFrames().back();
      dispatchFrames().pop_back();
      if (!frame.gone) {
        Table& table = frame.object->table_;
        if (--table.dispatching == 0 && table.needsCompaction) compactTable(table);
      }
      if (--dispatchDepth() == 0) endOfNotifications();
    }
  };

  static Table& tableOf(KLObservable* object) { return object->table_; }

  static KLRegistration* add(KLObservable* object, const QString& keyPath, int options, KLObservationContext context,
                             KLObserver* observer, KLRegistration* parent, Role role) {
    KLRegistration* reg = pool().make();
    reg->object = object;
    reg->observer = observer;
    if (role == Role::Top) {
      reg->link.context = context;
    } else {
      reg->link.parent = parent;
    }
    // Thousands of registrations share a few key paths ("*" on every note):
    // they share the text too.
    reg->keyPath = &KLObservable::internedKey(keyPath);
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    reg->keyLength = static_cast<std::uint8_t>(std::min<qsizetype>(dot < 0 ? keyPath.size() : dot, KLRegistration::kLongKey));
    reg->options = static_cast<std::uint8_t>(options & 0xF);
    reg->roleBits = static_cast<std::uint8_t>(role);
    reg->anyKey = reg->key() == KLObservable::kAnyKey ? 1 : 0;

    Table& table = tableOf(object);
    table.regs.push_back(reg);
    reg->index = static_cast<std::uint32_t>(table.regs.size() - 1);

    if (observer) {
      reg->observerIndex = static_cast<std::uint32_t>(observer->registrations_.size());
      observer->registrations_.push_back(reg);
    }
    if (const auto* property = reg->property(); property && !property->affectingKeyPaths.isEmpty()) {
      children(reg).dependencies.reserve(static_cast<std::size_t>(property->affectingKeyPaths.size()));
      for (const QString& source : property->affectingKeyPaths)
        reg->children->dependencies.push_back(add(object, source, 0, nullptr, nullptr, reg, Role::Dependency));
    }
    if (!reg->rest().isEmpty()) retarget(reg, settingChange());
    return reg;
  }

  static KLRegistrationChildren& children(KLRegistration* reg) {
    if (!reg->children) reg->children = std::make_unique<KLRegistrationChildren>();
    return *reg->children;
  }

  // The part of a path that elements of a list observe: collection operators
  // are computed from the list and need nothing of their own.
  static QString elementPath(QStringView rest) {
    if (!rest.startsWith(QLatin1Char('@'))) return rest.toString();
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : rest.mid(dot + 1).toString();
  }

  // Moves the path children of reg onto the object(s) now held under its key.
  // A list changed in place (Insertion, Removal, Replacement of reg's own key)
  // only adds and removes the children of the objects concerned.
  static void retarget(KLRegistration* reg, const KLChange& info) {
    KLRegistrationChildren& kids = children(reg);
    const bool inPlace = info.kind != KLChangeKind::Setting && !kids.elements.empty();
    if (inPlace) {
      const QString perElement = elementPath(reg->rest());
      for (const KLObjectPtr& removed : info.oldObjects) removeElement(kids, removed.get());
      for (const KLObjectPtr& inserted : info.newObjects) addElement(reg, kids, inserted.get(), perElement);
      return;
    }
    const auto* property = reg->property();
    const QVariant value = property ? property->get(*reg->object) : reg->object->valueForKey(reg->key());
    const QString childPath = reg->rest().toString();

    KLObjectPtr target;
    if (value.metaType() == QMetaType::fromType<KLObjectPtr>()) target = value.value<KLObjectPtr>();
    if (kids.single && (!target || kids.single->object != target.get())) {
      KLRegistration* old = kids.single;
      kids.single = nullptr;
      destroy(old);
    }
    if (target && !kids.single && !childPath.startsWith(QLatin1Char('@')))
      kids.single = add(target.get(), childPath, 0, nullptr, nullptr, reg, Role::PathChild);

    const bool isList = value.metaType() == QMetaType::fromType<KLObjectList>();
    const QString perElement = isList ? elementPath(reg->rest()) : QString();
    if (perElement.isEmpty()) {
      clearElements(kids);
      return;
    }
    const KLObjectList list = value.value<KLObjectList>();
    std::unordered_map<KLObservable*, int> counts;
    counts.reserve(static_cast<std::size_t>(list.size()));
    for (const KLObjectPtr& element : list)
      if (element) ++counts[element.get()];
    for (auto it = kids.elements.begin(); it != kids.elements.end();) {
      const auto found = counts.find(it->first);
      if (found != counts.end()) {
        it->second.count = found->second;
        ++it;
      } else {
        KLRegistration* old = it->second.reg;
        it = kids.elements.erase(it);
        destroy(old);
      }
    }
    for (const auto& [element, count] : counts) {
      if (kids.elements.count(element)) continue;
      kids.elements.emplace(element, KLElementChild{add(element, perElement, 0, nullptr, nullptr, reg, Role::PathChild), count});
    }
  }

  static void addElement(KLRegistration* reg, KLRegistrationChildren& kids, KLObservable* element,
                         const QString& perElement) {
    if (!element || perElement.isEmpty()) return;
    const auto it = kids.elements.find(element);
    if (it != kids.elements.end()) {
      ++it->second.count;
      return;
    }
    kids.elements.emplace(element, KLElementChild{add(element, perElement, 0, nullptr, nullptr, reg, Role::PathChild), 1});
  }

  static void removeElement(KLRegistrationChildren& kids, KLObservable* element) {
    const auto it = kids.elements.find(element);
    if (it == kids.elements.end() || --it->second.count > 0) return;
    KLRegistration* old = it->second.reg;
    kids.elements.erase(it);
    destroy(old);
  }

  static void clearElements(KLRegistrationChildren& kids) {
    auto elements = std::move(kids.elements);
    kids.elements.clear();
    for (auto& [object, child] : elements) destroy(child.reg);
  }

  // Removes a registration and everything it forwards for.
  static void destroy(KLRegistration* reg) {
    if (!reg->alive) return;
    reg->alive = false;
    if (reg->heldSerial) dropHeld(reg);
    if (reg->children) {
      KLRegistrationChildren kids = std::move(*reg->children);
      reg->children.reset();
      for (KLRegistration* dependency : kids.dependencies) destroy(dependency);
      if (kids.single) destroy(kids.single);
      clearElements(kids);
    }
    if (reg->observer) {
      auto& list = reg->observer->registrations_;
      KLRegistration* last = list.back();
      list[reg->observerIndex] = last;
      last->observerIndex = reg->observerIndex;
      list.pop_back();
      reg->observer = nullptr;
    }
    dropCapture(reg);
    Table* table = &reg->object->table_;  // the table it sits in, at `index`
    table->regs[reg->index] = nullptr;
    ++table->dead;
    if (table->dispatching > 0) {
      table->needsCompaction = true;
    } else if (table->dead * 2 > static_cast<std::uint32_t>(table->regs.size())) {
      compactTable(*table);
    }
    if (dispatchDepth() > 0) {
      graveyard().push_back(reg);
    } else {
      pool().release(reg);
    }
  }

  // Detaches a registration from its parent, when the object it sits on goes
  // away while the parent lives on another object.
  static void detachFromParent(KLRegistration* reg) {
    KLRegistration* parent = reg->parent();
    if (!parent || !parent->alive || !parent->children) return;
    auto& kids = *parent->children;
    if (kids.single == reg) kids.single = nullptr;
    const auto it = kids.elements.find(reg->object);
    if (it != kids.elements.end() && it->second.reg == reg) kids.elements.erase(it);
    std::erase(kids.dependencies, reg);
  }

  static void destroyTable(KLObservable* object) {
    // The registrations go (each finds the table through its object); their
    // slots must not be compacted meanwhile.
    Table* table = &object->table_;
    // Notifications of the object under way stop using its table.
    if (table->dispatching > 0)
      for (DispatchFrame& frame : dispatchFrames())
        if (frame.object == object) frame.gone = true;
    ++table->dispatching;
    ++dispatchDepth();
    for (qsizetype i = 0; i < table->regs.size(); ++i) {
      KLRegistration* reg = table->regs[i];
      if (!reg || !reg->alive) continue;
      detachFromParent(reg);
      destroy(reg);
    }
    table->regs.clear();
    table->dead = 0;
    table->dispatching = 0;
    if (--dispatchDepth() == 0) endOfNotifications();
  }

  static void will(KLRegistration* reg, const KLChange& info) {
    if (!reg->alive) return;
    if (reg->role() != Role::Top) {
      will(reg->link.parent, settingChange());
      return;
    }
    if (reg->pendingWill++ > 0) return;
    const bool listChange = reg->rest().isEmpty() && info.kind != KLChangeKind::Setting;
    if ((reg->options & KLObserving::Old) && !listChange) capture(reg, currentValue(reg));
    if (reg->options & KLObserving::Prior) {
      KLChange prior = listChange ? info : KLChange{};
      prior.isPrior = true;
      if (reg->captureSlot >= 0) prior.oldValue = captured()[static_cast<std::size_t>(reg->captureSlot)];
      deliver(reg, prior);
    }
  }

  // `keyChanged`: the value under reg's key may have changed (the change is of
  // that key, or of a key it depends on), so its path children re-target. A
  // change further along the path leaves them where they are.
  static void did(KLRegistration* reg, const KLChange& info, bool keyChanged) {
    if (!reg->alive) return;
    if (keyChanged && !reg->rest().isEmpty()) retarget(reg, info);
    if (!reg->alive) return;
    if (reg->role() != Role::Top) {
      did(reg->link.parent, settingChange(), reg->role() == Role::Dependency);
      return;
    }
    if (reg->pendingWill > 0 && --reg->pendingWill > 0) return;
    KLChange change;
    const bool listChange = reg->rest().isEmpty() && info.kind != KLChangeKind::Setting;
    if (listChange) {
      change.kind = info.kind;
      change.indexes = info.indexes;
      change.oldObjects = info.oldObjects;
      change.newObjects = info.newObjects;
    } else {
      if (reg->options & KLObserving::New) change.newValue = currentValue(reg);
      change.oldValue = takeCaptured(reg);
    }
    deliver(reg, change);
  }

  static QVariant currentValue(const KLRegistration* reg) {
    if (reg->rest().isEmpty())
      if (const auto* property = reg->property()) return property->get(*reg->object);
    return reg->object->valueForKeyPath(*reg->keyPath);
  }

  static void deliver(KLRegistration* reg, const KLChange& change) {
    if (!reg->alive || !reg->observer) return;
    reg->observer->observeValueForKeyPath(*reg->keyPath, reg->object, change, reg->context());
  }

  static void dispatch(KLObservable* object, QStringView key, const KLChange& info, bool willPhase) {
    if (object->table_.empty()) return;
    // An object that is observed changes on the main thread only; work on
    // other threads builds objects nobody observes yet and hands them over.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "KLObservable", "an observed object was changed off the main thread");
    if (willPhase && onlyAnyKeyFor(*object, key)) {
      // Before a change that only "*" registrations hear, nobody is told
      // anything: the old values they asked for are kept, and that is all.
      keepAnyKeyOlds(object, key, object->table_.regs.cbegin(), object->table_.regs.size());
      return;
    }
    DispatchGuard guard(object);
    // The registrations as the change began: observers may add and remove
    // some, or destroy the object, while they are told. Removed ones stay
    // readable (dead) until no notification is under way.
    const qsizetype count = object->table_.regs.size();
    KLRegistration* few[8];
    std::unique_ptr<KLRegistration*[]> many;
    KLRegistration** const regs = count <= 8 ? few : (many = std::make_unique<KLRegistration*[]>(count)).get();
    std::copy_n(object->table_.regs.cbegin(), count, regs);
    bool anyKey = false;
    // The registrations' lines are fetched together, not one after another.
    for (qsizetype i = 0; i < count; ++i) __builtin_prefetch(regs[i]);
    for (qsizetype i = 0; i < count; ++i) {
      KLRegistration* reg = regs[i];
      if (!reg || !reg->alive) continue;
      if (reg->anyKey) {
        anyKey = true;
        continue;
      }
      if (reg->key() != key) continue;
      if (willPhase) {
        will(reg, info);
      } else {
        did(reg, info, true);
      }
    }
    if (willPhase) {
      if (anyKey) keepAnyKeyOlds(object, key, regs, count);
      return;
    }
    // Registrations for "*": told after the change, with the key that changed.
    // The frame of old values goes whatever happens, even when the
    // registrations that asked for it went away meanwhile.
    std::size_t base = anyKeyOlds().size(), end = base;
    if (!anyKeyFrames().empty() && anyKeyFrames().back().object == object) {
      base = anyKeyFrames().back().base;
      anyKeyFrames().pop_back();
    }
    if (!anyKey) {
      anyKeyOlds().resize(base);
      return;
    }
    const QString& changedKey = KLObservable::internedKey(key);
    std::optional<QVariant> newValue;
    BatchState& batch = batchState();
    for (qsizetype i = 0; i < count; ++i) {
      KLRegistration* reg = regs[i];
      if (!reg || !reg->alive || !reg->observer || !reg->anyKey) continue;
      if (batch.depth > 0 && reg->observer->takesBatchedChanges()) {
        hold(batch, reg, changedKey);
        continue;
      }
      if (reg->options & (KLObserving::Old | KLObserving::New)) {
        QVariant* old = nullptr;
        if (reg->options & KLObserving::Old) {
          for (std::size_t j = base; j < end; ++j)
            if (anyKeyOlds()[j].reg == reg) old = &anyKeyOlds()[j].value;
        }
        // The old value is moved in as the change is made, not assigned after.
        KLChange valued{.kind = info.kind,
                        .oldValue = old ? std::move(*old) : QVariant(),
                        .newValue = {},
                        .indexes = {},
                        .oldObjects = {},
                        .newObjects = {},
                        .isPrior = false};
        if (reg->options & KLObserving::New) {
          if (!newValue) newValue = object->valueForKey(key);
          valued.newValue = *newValue;
        }
        reg->observer->observeValueForKeyPath(changedKey, reg->object, valued, reg->context());
        continue;
      }
      KLChange change;
      change.kind = info.kind;
      reg->observer->observeValueForKeyPath(changedKey, reg->object, change, reg->context());
    }
    anyKeyOlds().resize(base);
  }

  // Whether, of the object's registrations, only "*" ones hear a change of
  // `key` (and there is one).
  static bool onlyAnyKeyFor(const KLObservable& object, QStringView key) {
    bool anyKey = false;
    for (const KLRegistration* reg : object.table_.regs) {
      if (!reg || !reg->alive) continue;
      if (reg->anyKey) {
        anyKey = true;
      } else if (reg->key() == key) {
        return false;
      }
    }
    return anyKey;
  }

  // "*" registrations that asked for old values keep the key's value from
  // before the change, for the notification after it. Reading values tells
  // no observer anything.
  static void keepAnyKeyOlds(KLObservable* object, QStringView key, KLRegistration* const* regs, qsizetype count) {
    bool framed = false;
    for (qsizetype i = 0; i < count; ++i) {
      KLRegistration* reg = regs[i];
      if (!reg || !reg->alive || !reg->observer || !(reg->options & KLObserving::Old) || !reg->anyKey) continue;
      if (!framed) {
        anyKeyFrames().push_back({object, anyKeyOlds().size()});
        framed = true;
      }
      anyKeyOlds().push_back({reg, object->valueForKey(key)});
    }
  }

  // Old values of "*" registrations between the two phases of a change:
  // one frame per change under way (changes nest), holding an entry per
  // registration that asked for them.
  struct AnyKeyOld {
    KLRegistration* reg;
    QVariant value;
  };
  struct AnyKeyFrame {
    KLObservable* object;
    std::size_t base;
  };
  static std::vector<AnyKeyOld>& anyKeyOlds() {
    static std::vector<AnyKeyOld> olds;
    return olds;
  }
  static std::vector<AnyKeyFrame>& anyKeyFrames() {
    static std::vector<AnyKeyFrame> frames;
    return frames;
  }

  // `key` is an interned text (KLObservable::internedKey).
  static void hold(BatchState& batch, KLRegistration* reg, const QString& key) {
    PendingBatch* pending = nullptr;
    for (PendingBatch& candidate : batch.pending)
      if (candidate.observer == reg->observer && candidate.context == reg->context()) pending = &candidate;
    if (!pending) {
      batch.pending.push_back(PendingBatch{reg->observer, reg->context(), batch.nextSerial(), {}});
      pending = &batch.pending.back();
      for (const BatchState::SizeHint& hint : batch.sizeHints)
        // With room to spare: the next gesture may touch a few more objects
        // (an undo touches the one the edit itself changed), and a list one
        // entry too short would be copied whole.
        if (hint.observer == pending->observer && hint.context == pending->context)
          pending->changes.reserve(hint.size + hint.size / 8 + 16);
    }
    if (reg->heldSerial == pending->serial) {
      pending->changes[reg->heldIndex].keys.addInterned(key);
      return;
    }
    reg->heldSerial = pending->serial;
    reg->heldIndex = static_cast<std::uint32_t>(pending->changes.size());
    KLObserver::BatchedChange& held = pending->changes.emplace_back();
    held.object = reg->object;
    held.keys.addInterned(key);
  }

  // A registration that goes before its batch is told: its entry is left out.
  static void dropHeld(KLRegistration* reg) {
    const std::uint32_t serial = std::exchange(reg->heldSerial, 0);
    BatchState& batch = batchState();
    const auto drop = [&](std::vector<PendingBatch>& batches) {
      for (PendingBatch& pending : batches) {
        if (pending.serial != serial) continue;
        if (reg->heldIndex < pending.changes.size() && pending.changes[reg->heldIndex].object == reg->object)
          pending.changes[reg->heldIndex].object = nullptr;
        return true;
      }
      return false;
    };
    if (!drop(batch.pending) && batch.delivering) drop(*batch.delivering);
  }

  static void rememberSize(BatchState& batch, const KLObserver* observer, KLObservationContext context,
                           std::size_t size) {
    constexpr std::size_t kFew = 64, kObservers = 16;
    std::erase_if(batch.sizeHints, [&](const BatchState::SizeHint& hint) {
      return hint.observer == observer && hint.context == context;
    });
    if (size < kFew) return;
    if (batch.sizeHints.size() == kObservers) batch.sizeHints.erase(batch.sizeHints.begin());
    batch.sizeHints.push_back({observer, context, size});
  }

  static void forgetBatchedObserver(const KLObserver* observer) {
    BatchState& batch = batchState();
    std::erase_if(batch.sizeHints, [observer](const BatchState::SizeHint& hint) { return hint.observer == observer; });
    for (PendingBatch& pending : batch.pending)
      if (pending.observer == observer) pending.observer = nullptr;
    if (batch.delivering)
      for (PendingBatch& pending : *batch.delivering)
        if (pending.observer == observer) pending.observer = nullptr;
  }

  static void endBatch() {
    BatchState& batch = batchState();
    // Deliveries may change more objects; those are held for a next round.
    while (!batch.pending.empty()) {
      std::vector<PendingBatch> rounds;
      rounds.swap(batch.pending);
      std::vector<PendingBatch>* outer = batch.delivering;
      batch.delivering = &rounds;
      ++batch.depth;
      for (PendingBatch& pending : rounds) {
        if (!pending.observer) continue;
        // Objects and registrations that went meanwhile are left out, in
        // place: usually there are none, and nothing moves.
        const std::size_t held = pending.changes.size();
        std::erase_if(pending.changes, [](const KLObserver::BatchedChange& change) { return !change.object; });
        if (pending.changes.empty()) continue;
        rememberSize(batch, pending.observer, pending.context, held);
        // The list as told stays as it is while the observer reads it.
        pending.serial = 0;
        pending.observer->observeBatchedChanges(pending.changes, pending.context);
      }
      --batch.depth;
      batch.delivering = outer;
    }
  }

  static KLRegistration* findTop(KLObservable* object, KLObserver* observer, QStringView keyPath,
                                 std::optional<KLObservationContext> context) {
    const auto& regs = object->table_.regs;
    for (auto it = regs.rbegin(); it != regs.rend(); ++it) {
      KLRegistration* reg = *it;
      if (reg && reg->alive && reg->role() == Role::Top && reg->observer == observer && *reg->keyPath == keyPath &&
          (!context || reg->context() == *context))
        return reg;
    }
    return nullptr;
  }

  static void removeAll(KLObserver* observer) {
    auto& list = observer->registrations_;
    while (!list.empty()) destroy(list.back());
  }
};

// Observer

KLObserver::~KLObserver() {
  KLObservationRegistry::forgetBatchedObserver(this);
  removeAllObservations();
}

void KLObserver::observeBatchedChanges(const std::vector<BatchedChange>& changes, KLObservationContext context) {
  KLChange change;
  for (const BatchedChange& batched : changes)
    for (const QString& key : batched.keys) observeValueForKeyPath(key, batched.object, change, context);
}

KLChangeBatch::KLChangeBatch() { ++batchState().depth; }

KLChangeBatch::~KLChangeBatch() {
  if (--batchState().depth == 0) KLObservationRegistry::endBatch();
}

bool KLChangeBatch::isOpen() { return batchState().depth > 0; }

void KLObserver::removeAllObservations() { KLObservationRegistry::removeAll(this); }

namespace {

class ClosureObserver final : public KLObserver {
 public:
  explicit ClosureObserver(std::function<void(const KLChange&)> callback) : callback_(std::move(callback)) {}
  void observeValueForKeyPath(const QString&, KLObservable*, const KLChange& change, KLObservationContext) override {
    callback_(change);
  }

 private:
  std::function<void(const KLChange&)> callback_;
};

QVariant sumOf(const QVariantList& values) {
  qint64 whole = 0;
  double real = 0;
  bool anyReal = false;
  for (const QVariant& value : values) {
    const KLNumberKind kind = KLNumberKindOf(value);
    if (kind == KLNumberKind::None) continue;
    if (kind == KLNumberKind::Real) {
      anyReal = true;
      real += value.toDouble();
    } else {
      whole += value.toLongLong();
    }
  }
  if (anyReal) return QVariant(real + static_cast<double>(whole));
  return QVariant(whole);
}

QVariantList distinctOf(const QVariantList& values) {
  QVariantList distinct;
  QSet<QString> seenStrings;
  for (const QVariant& value : values) {
    if (!value.isValid()) continue;
    if (value.metaType() == QMetaType::fromType<QString>()) {
      const QString text = value.toString();
      if (seenStrings.contains(text)) continue;
      seenStrings.insert(text);
      distinct.append(value);
    } else if (!distinct.contains(value)) {
      distinct.append(value);
    }
  }
  return distinct;
}

QVariant valueOfPath(const QVariant& value, QStringView rest);

QVariant valueOfListPath(const KLObjectList& list, QStringView rest) {
  if (rest.startsWith(QLatin1Char('@'))) {
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QStringView op = dot < 0 ? rest : rest.left(dot);
    const QStringView path = dot < 0 ? QStringView() : rest.mid(dot + 1);
    if (op == u"@count") return QVariant(static_cast<qint64>(list.size()));
    QVariantList values;
    values.reserve(list.size());
    for (const KLObjectPtr& element : list) values.append(element ? element->valueForKeyPath(path) : QVariant());
    if (op == u"@sum") return sumOf(values);
    if (op == u"@distinctUnionOfObjects") return distinctOf(values);
    KLLog(QStringLiteral("KLObservable valueForKeyPath: unknown collection operator %1").arg(op));
    return {};
  }
  QVariantList values;
  values.reserve(list.size());
  for (const KLObjectPtr& element : list) values.append(element ? element->valueForKeyPath(rest) : QVariant());
  return values;
}

QVariant valueOfPath(const QVariant& value, QStringView rest) {
  if (value.metaType() == QMetaType::fromType<KLObjectPtr>()) {
    const KLObjectPtr object = value.value<KLObjectPtr>();
    return object ? object->valueForKeyPath(rest) : QVariant();
  }
  if (value.metaType() == QMetaType::fromType<KLObjectList>()) return valueOfListPath(value.value<KLObjectList>(), rest);
  return {};
}

}  // namespace

// Class description

void KLClassDescription::reindex() {
  index_.clear();
  byAddress_.fill(0);
  if (properties_.size() > kIndexedProperties) return;
  for (const auto& [key, property] : properties_) {
    index_.push_back({key.constData(), key.size(), &property});
    std::size_t slot = KLAddressSlot(key.constData(), kAddressBits);
    while (byAddress_[slot] != 0) slot = (slot + 1) % kAddressSlots;
    byAddress_[slot] = static_cast<std::uint8_t>(index_.size());
  }
}

const KLClassDescription::Property* KLClassDescription::find(QStringView key) const {
  if (!index_.empty()) {
    // The same text first (setters pass the keys the class was described
    // with), found by its address, then the same characters.
    for (std::size_t slot = KLAddressSlot(key.data(), kAddressBits); byAddress_[slot] != 0; slot = (slot + 1) % kAddressSlots) {
      const IndexEntry& entry = index_[byAddress_[slot] - 1u];
      if (entry.data == key.data() && entry.size == key.size()) return entry.property;
    }
    for (const IndexEntry& entry : index_)
      if (entry.size == key.size() && QStringView(entry.data, entry.size) == key) return entry.property;
    return nullptr;
  }
  const auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

QSet<QString> KLClassDescription::keysAffecting(const QStringList& keyPaths) const {
  QSet<QString> keys;
  QStringList pending = keyPaths;
  while (!pending.isEmpty()) {
    const QString path = pending.takeLast();
    const QString key = path.section(QLatin1Char('.'), 0, 0);
    if (key.isEmpty() || keys.contains(key)) continue;
    keys.insert(key);
    if (const Property* property = find(key)) pending.append(property->affectingKeyPaths);
  }
  return keys;
}

QStringList KLClassDescription::keys() const {
  QStringList result;
  for (const auto& [key, property] : properties_) result.append(key);
  result.sort();
  return result;
}

// Observable

struct KLObservable::Binding {
  QString name;
  KLObservable* source;
  QString keyPath;
  KLObservationToken token;
};

namespace {

// Kept keys found again by the address of the characters a caller passes,
// when those are the kept text's own: a setter passes the very text its class
// was described with at every change. A kept text holds its characters, so
// an address found here cannot have been reused for another text.
struct KeyAtAddress {
  const QChar* data = nullptr;
  qsizetype size = 0;
  const QString* kept = nullptr;
};
constexpr int kKeyAddressBits = 6;
constexpr std::size_t kKeyAddressSlots = std::size_t{1} << kKeyAddressBits;
std::array<KeyAtAddress, kKeyAddressSlots>& keysAtAddresses() {
  static std::array<KeyAtAddress, kKeyAddressSlots> table{};
  return table;
}
KeyAtAddress& keyAtAddress(const QChar* data) {
  return keysAtAddresses()[KLAddressSlot(data, kKeyAddressBits)];
}

}  // namespace

const QString& KLObservable::internedKey(QStringView key) {
  KeyAtAddress& atAddress = keyAtAddress(key.data());
  if (atAddress.data == key.data() && atAddress.size == key.size() && atAddress.kept) return *atAddress.kept;
  // Most recently used first: a batch changes the same few keys over and
  // over, so the search usually ends at the first entry or two.
  static std::unordered_set<QString> kept;
  static std::vector<const QString*> recent;
  const QString* found = nullptr;
  for (std::size_t i = 0; i < recent.size(); ++i) {
    const QString* known = recent[i];
    if (known->size() != key.size() || (known->constData() != key.data() && *known != key)) continue;
    if (i > 0) std::swap(recent[i], recent[i - 1]);
    found = known;
    break;
  }
  if (!found) {
    found = &*kept.insert(key.toString()).first;
    if (recent.size() < 64) {
      recent.push_back(found);
    } else {
      recent.back() = found;
    }
  }
  if (found->constData() == key.data()) atAddress = {key.data(), key.size(), found};
  return *found;
}

const QString& KLObservable::adoptKey(const QString& key) {
  const QString& kept = internedKey(key);
  // Equal texts: the set's order and hashes are unchanged, and texts that
  // held the old data keep it alive themselves. The kept text's old address
  // no longer finds it.
  if (kept.constData() != key.constData()) {
    for (KeyAtAddress& atAddress : keysAtAddresses())
      if (atAddress.kept == &kept) atAddress = {};
    const_cast<QString&>(kept) = key;
  }
  return kept;
}

void KLClassDescription::store(const QString& key, Property property) {
  KLObservable::adoptKey(key);
  properties_.insert_or_assign(key, std::move(property));
  reindex();
}

bool KLObserver::KeyList::contains(QStringView key) const {
  for (const QString* known : keys_)
    if (known->constData() == key.data() && known->size() == key.size()) return true;
  for (const QString* known : keys_)
    if (*known == key) return true;
  return false;
}

void KLObserver::KeyList::add(QStringView key) { addInterned(KLObservable::internedKey(key)); }

KLObservable::KLObservable() = default;

KLObservable::~KLObservable() {
  bindings_.reset();
  if (!table_.empty()) KLObservationRegistry::destroyTable(this);
}

const KLClassDescription& KLObservable::classDescription() const {
  static const KLClassDescription empty;
  return empty;
}

QVariant KLObservable::valueForKey(QStringView key) const {
  const auto* property = classDescription().find(key);
  if (!property) {
    KLLog(QStringLiteral("KLObservable valueForKey: unknown key %1").arg(key));
    return {};
  }
  return property->get(*this);
}

void KLObservable::setValueForKey(const QVariant& value, QStringView key) {
  const auto* property = classDescription().find(key);
  if (!property || !property->set) {
    KLLog(QStringLiteral("KLObservable setValueForKey: %1 key %2").arg(property ? "read-only" : "unknown", key));
    return;
  }
  property->set(*this, value);
}

QVariant KLObservable::valueForKeyPath(QStringView keyPath) const {
  const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
  if (dot < 0) return valueForKey(keyPath);
  return valueOfPath(valueForKey(keyPath.left(dot)), keyPath.mid(dot + 1));
}

void KLObservable::setValueForKeyPath(const QVariant& value, QStringView keyPath) {
  const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) {
    setValueForKey(value, keyPath);
    return;
  }
  const QVariant holder = valueForKeyPath(keyPath.left(dot));
  if (const KLObjectPtr object = holder.value<KLObjectPtr>()) object->setValueForKey(value, keyPath.mid(dot + 1));
}

void KLObservable::insertObjectsForKey(const KLObjectList& objects, const QList<qsizetype>& indexes, QStringView key) {
  const auto* property = classDescription().find(key);
  if (property && property->insertAt) {
    property->insertAt(*this, objects, indexes);
    return;
  }
  KLObjectList list = valueForKey(key).value<KLObjectList>();
  for (qsizetype i = 0; i < objects.size() && i < indexes.size(); ++i)
    list.insert(std::clamp<qsizetype>(indexes[i], 0, list.size()), objects[i]);
  setValueForKey(QVariant::fromValue(list), key);
}

void KLObservable::removeObjectsForKey(const QList<qsizetype>& indexes, QStringView key) {
  const auto* property = classDescription().find(key);
  if (property && property->removeAt) {
    property->removeAt(*this, indexes);
    return;
  }
  KLObjectList list = valueForKey(key).value<KLObjectList>();
  QList<qsizetype> sorted = indexes;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  for (const qsizetype index : sorted)
    if (index >= 0 && index < list.size()) list.removeAt(index);
  setValueForKey(QVariant::fromValue(list), key);
}

qsizetype KLObservable::observationCount() const {
  qsizetype count = 0;
  for (const KLRegistration* reg : table_.regs)
    if (reg && reg->alive) ++count;
  return count;
}

bool KLObservable::validateValue(QVariant&, QStringView, KLError*) const { return true; }

void KLObservable::addObserver(KLObserver* observer, const QString& keyPath, int options, KLObservationContext context) {
  KLRegistration* reg =
      KLObservationRegistry::add(this, keyPath, options, context, observer, nullptr, Role::Top);
  if (options & KLObserving::Initial) {
    KLChange change;
    if (options & KLObserving::New) change.newValue = valueForKeyPath(keyPath);
    KLObservationRegistry::deliver(reg, change);
  }
}

void KLObservable::removeObserver(KLObserver* observer, const QString& keyPath,
                                  std::optional<KLObservationContext> context) {
  if (KLRegistration* reg = KLObservationRegistry::findTop(this, observer, keyPath, context))
    KLObservationRegistry::destroy(reg);
}

KLObservationToken KLObservable::observe(const QString& keyPath, int options,
                                         std::function<void(const KLChange&)> callback) {
  auto observer = std::make_unique<ClosureObserver>(std::move(callback));
  addObserver(observer.get(), keyPath, options, nullptr);
  return KLObservationToken(std::move(observer));
}

void KLObservable::bind(const QString& binding, KLObservable* source, const QString& keyPath) {
  unbind(binding);
  if (!bindings_) bindings_ = std::make_unique<std::vector<Binding>>();
  // Added before observing, so that the initial value finds the binding.
  bindings_->push_back(Binding{binding, source, keyPath, {}});
  KLObservationToken token =
      source->observe(keyPath, KLObserving::New | KLObserving::Initial,
                      [this, binding](const KLChange& change) { setValueForKey(change.newValue, binding); });
  for (Binding& entry : *bindings_)
    if (entry.name == binding) entry.token = std::move(token);
}

void KLObservable::unbind(const QString& binding) {
  if (!bindings_) return;
  std::erase_if(*bindings_, [&](const Binding& entry) { return entry.name == binding; });
}

std::optional<KLObservable::BindingInfo> KLObservable::infoForBinding(const QString& binding) const {
  if (!bindings_) return std::nullopt;
  for (const Binding& entry : *bindings_)
    if (entry.name == binding && entry.token.isActive()) return BindingInfo{entry.source, entry.keyPath};
  return std::nullopt;
}

void KLObservable::willChangeValueForKey(QStringView key) { willChange(key, settingChange()); }

void KLObservable::didChangeValueForKey(QStringView key) { didChange(key, settingChange()); }

void KLObservable::willChange(QStringView key, const KLChange& info) {
  KLObservationRegistry::dispatch(this, key, info, true);
}

void KLObservable::didChange(QStringView key, const KLChange& info) {
  KLObservationRegistry::dispatch(this, key, info, false);
}
