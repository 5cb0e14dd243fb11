#include "KLObservationRegistry.h"

#include "KLLog.h"
#include "KLVariant.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <unordered_set>

int& KLObservationRegistry::dispatchDepth() {
  static int depth = 0;
  return depth;
}

std::vector<KLRegistration*>& KLObservationRegistry::graveyard() {
  static std::vector<KLRegistration*> regs;
  return regs;
}

KLRegistrationPool& KLObservationRegistry::pool() {
  static KLRegistrationPool instance;
  return instance;
}

// Old values captured in will phases, by slot, until their did phases
// take them; emptied whenever none is waiting.
std::vector<QVariant>& KLObservationRegistry::captured() {
  static std::vector<QVariant> values;
  return values;
}

std::size_t& KLObservationRegistry::waitingCaptures() {
  static std::size_t count = 0;
  return count;
}

void KLObservationRegistry::capture(KLRegistration* reg, QVariant value) {
  reg->captureSlot = static_cast<std::int32_t>(captured().size());
  captured().push_back(std::move(value));
  ++waitingCaptures();
}

QVariant KLObservationRegistry::takeCaptured(KLRegistration* reg) {
  if (reg->captureSlot < 0) return {};
  QVariant value = std::move(captured()[static_cast<std::size_t>(reg->captureSlot)]);
  dropCapture(reg);
  return value;
}

void KLObservationRegistry::dropCapture(KLRegistration* reg) {
  if (reg->captureSlot < 0) return;
  reg->captureSlot = -1;
  if (--waitingCaptures() == 0) captured().clear();
}

void KLObservationRegistry::endOfNotifications() {
  if (graveyard().empty()) return;
  std::vector<KLRegistration*> dead;
  dead.swap(graveyard());
  for (KLRegistration* reg : dead) pool().release(reg);
}

KLRegistration* KLObservationRegistry::add(KLObservable* object, const QString& keyPath, int options, KLObservationContext context,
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

KLRegistrationChildren& KLObservationRegistry::children(KLRegistration* reg) {
  if (!reg->children) reg->children = std::make_unique<KLRegistrationChildren>();
  return *reg->children;
}

// The part of a path that elements of a list observe: collection operators
// are computed from the list and need nothing of their own.
QString KLObservationRegistry::elementPath(QStringView rest) {
  if (!rest.startsWith(QLatin1Char('@'))) return rest.toString();
  const qsizetype dot = rest.indexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : rest.mid(dot + 1).toString();
}

// Moves the path children of reg onto the object(s) now held under its key.
// A list changed in place (Insertion, Removal, Replacement of reg's own key)
// only adds and removes the children of the objects concerned.
void KLObservationRegistry::retarget(KLRegistration* reg, const KLChange& info) {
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

void KLObservationRegistry::addElement(KLRegistration* reg, KLRegistrationChildren& kids, KLObservable* element,
                       const QString& perElement) {
  if (!element || perElement.isEmpty()) return;
  const auto it = kids.elements.find(element);
  if (it != kids.elements.end()) {
    ++it->second.count;
    return;
  }
  kids.elements.emplace(element, KLElementChild{add(element, perElement, 0, nullptr, nullptr, reg, Role::PathChild), 1});
}

void KLObservationRegistry::removeElement(KLRegistrationChildren& kids, KLObservable* element) {
  const auto it = kids.elements.find(element);
  if (it == kids.elements.end() || --it->second.count > 0) return;
  KLRegistration* old = it->second.reg;
  kids.elements.erase(it);
  destroy(old);
}

void KLObservationRegistry::clearElements(KLRegistrationChildren& kids) {
  auto elements = std::move(kids.elements);
  kids.elements.clear();
  for (auto& [object, child] : elements) destroy(child.reg);
}

// Removes a registration and everything it forwards for.
void KLObservationRegistry::destroy(KLRegistration* reg) {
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
void KLObservationRegistry::detachFromParent(KLRegistration* reg) {
  KLRegistration* parent = reg->parent();
  if (!parent || !parent->alive || !parent->children) return;
  auto& kids = *parent->children;
  if (kids.single == reg) kids.single = nullptr;
  const auto it = kids.elements.find(reg->object);
  if (it != kids.elements.end() && it->second.reg == reg) kids.elements.erase(it);
  std::erase(kids.dependencies, reg);
}

void KLObservationRegistry::destroyTable(KLObservable* object) {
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

void KLObservationRegistry::will(KLRegistration* reg, const KLChange& info) {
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
void KLObservationRegistry::did(KLRegistration* reg, const KLChange& info, bool keyChanged) {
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

QVariant KLObservationRegistry::currentValue(const KLRegistration* reg) {
  if (reg->rest().isEmpty())
    if (const auto* property = reg->property()) return property->get(*reg->object);
  return reg->object->valueForKeyPath(*reg->keyPath);
}

void KLObservationRegistry::deliver(KLRegistration* reg, const KLChange& change) {
  if (!reg->alive || !reg->observer) return;
  reg->observer->observeValueForKeyPath(*reg->keyPath, reg->object, change, reg->context());
}

void KLObservationRegistry::dispatch(KLObservable* object, QStringView key, const KLChange& info, bool willPhase) {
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
bool KLObservationRegistry::onlyAnyKeyFor(const KLObservable& object, QStringView key) {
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
void KLObservationRegistry::keepAnyKeyOlds(KLObservable* object, QStringView key, KLRegistration* const* regs, qsizetype count) {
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

KLRegistration* KLObservationRegistry::findTop(KLObservable* object, KLObserver* observer, QStringView keyPath,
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

void KLObservationRegistry::removeAll(KLObserver* observer) {
  auto& list = observer->registrations_;
  while (!list.empty()) destroy(list.back());
}
