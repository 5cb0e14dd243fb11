#pragma once

// The registry behind KLObservable (KLObservable.h states the rules): the
// registrations of every observation, how a change is dispatched to them,
// and the notifications a KLChangeBatch holds back. Private to the platform
// layer: KLObservable.cpp (observers, bindings, changes),
// KLObservationRegistry.cpp (registrations and dispatch) and KLChangeBatch.cpp
// (batches) share it.

#include "KLObservable.h"

#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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

enum class KLRegistrationRole : std::uint8_t { Top, PathChild, Dependency };
using Role = KLRegistrationRole;

// The change that forwarding and plain setters pass on: a Setting.
inline const KLChange& settingChange() {
  static const KLChange change;
  return change;
}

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
inline void compactTable(KLObservationTable& table) {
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
// The one batch state of the process (main thread only).
BatchState& batchState();

struct KLObservationRegistry {
  using Table = KLObservationTable;

  static int& dispatchDepth();
  static std::vector<KLRegistration*>& graveyard();
  static KLRegistrationPool& pool();
  // Old values captured in will phases, by slot, until their did phases
  // take them; emptied whenever none is waiting.
  static std::vector<QVariant>& captured();
  static std::size_t& waitingCaptures();
  static void capture(KLRegistration* reg, QVariant value);
  static QVariant takeCaptured(KLRegistration* reg);
  static void dropCapture(KLRegistration* reg);
  static void endOfNotifications();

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
                             KLObserver* observer, KLRegistration* parent, Role role);

  static KLRegistrationChildren& children(KLRegistration* reg);

  // The part of a path that elements of a list observe: collection operators
  // are computed from the list and need nothing of their own.
  static QString elementPath(QStringView rest);

  // Moves the path children of reg onto the object(s) now held under its key.
  // A list changed in place (Insertion, Removal, Replacement of reg's own key)
  // only adds and removes the children of the objects concerned.
  static void retarget(KLRegistration* reg, const KLChange& info);

  static void addElement(KLRegistration* reg, KLRegistrationChildren& kids, KLObservable* element,
                         const QString& perElement);

  static void removeElement(KLRegistrationChildren& kids, KLObservable* element);

  static void clearElements(KLRegistrationChildren& kids);

  // Removes a registration and everything it forwards for.
  static void destroy(KLRegistration* reg);

  // Detaches a registration from its parent, when the object it sits on goes
  // away while the parent lives on another object.
  static void detachFromParent(KLRegistration* reg);

  static void destroyTable(KLObservable* object);

  static void will(KLRegistration* reg, const KLChange& info);

  // `keyChanged`: the value under reg's key may have changed (the change is of
  // that key, or of a key it depends on), so its path children re-target. A
  // change further along the path leaves them where they are.
  static void did(KLRegistration* reg, const KLChange& info, bool keyChanged);

  static QVariant currentValue(const KLRegistration* reg);

  static void deliver(KLRegistration* reg, const KLChange& change);

  static void dispatch(KLObservable* object, QStringView key, const KLChange& info, bool willPhase);

  // Whether, of the object's registrations, only "*" ones hear a change of
  // `key` (and there is one).
  static bool onlyAnyKeyFor(const KLObservable& object, QStringView key);

  // "*" registrations that asked for old values keep the key's value from
  // before the change, for the notification after it. Reading values tells
  // no observer anything.
  static void keepAnyKeyOlds(KLObservable* object, QStringView key, KLRegistration* const* regs, qsizetype count);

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
  static void hold(BatchState& batch, KLRegistration* reg, const QString& key);

  // A registration that goes before its batch is told: its entry is left out.
  static void dropHeld(KLRegistration* reg);

  static void rememberSize(BatchState& batch, const KLObserver* observer, KLObservationContext context,
                           std::size_t size);

  static void forgetBatchedObserver(const KLObserver* observer);

  static void endBatch();

  static KLRegistration* findTop(KLObservable* object, KLObserver* observer, QStringView keyPath,
                                 std::optional<KLObservationContext> context);

  static void removeAll(KLObserver* observer);
};
