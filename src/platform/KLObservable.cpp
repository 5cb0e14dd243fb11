/*
 * Implements the public side of observing: it registers and removes observers, wraps closures as
 * observers, builds one-way bindings on those, and hands both halves of a change to
 * KLObservationRegistry. Ownership ties it together: a binding owns a token, the token owns its
 * closure observer, and destroying that observer removes its registrations.
 */
#include "KLObservationRegistry.h"

#include "KLLog.h"

#include <QCoreApplication>
#include <QThread>

// Observers, bindings and the changes objects announce; the registry does
// the rest (KLObservationRegistry.h).

// Observer

KLObserver::~KLObserver() {
  KLObservationRegistry::forgetBatchedObserver(this);
  removeAllObservations();
}

void KLObserver::observeBatchedChanges(const std::vector<BatchedChange>& changes, KLObservationContext context) {
  KLChange change;
  // By default a batch is unrolled into one call per object and key, as a Setting without values:
  // two objects with two and one changed keys give three calls.
  for (const BatchedChange& batched : changes)
    for (const QString& key : batched.keys) observeValueForKeyPath(key, batched.object, change, context);
}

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

}  // namespace

// Observable

struct KLObservable::Binding {
  QString name;
  // Not owned, and left dangling when the source is destroyed first; use it only while token is
  // active.
  KLObservable* source;
  QString keyPath;
  KLObservationToken token;
};

KLObservable::KLObservable() = default;

KLObservable::~KLObservable() {
  // Bindings go first: their closures capture this object, and one bound to itself still needs
  // table_ to remove its registration.
  bindings_.reset();
  if (!table_.empty()) KLObservationRegistry::destroyTable(this);
}

qsizetype KLObservable::observationCount() const {
  qsizetype count = 0;
  for (const KLRegistration* reg : table_.regs)
    if (reg && reg->alive) ++count;
  return count;
}

void KLObservable::addObserver(KLObserver* observer, const QString& keyPath, int options, KLObservationContext context) {
  KLRegistration* reg =
      KLObservationRegistry::add(this, keyPath, options, context, observer, nullptr, Role::Top);
  if (options & KLObserving::Initial) {
    KLChange change;
    if (options & KLObserving::New) change.newValue = valueForKeyPath(keyPath);
    // Delivered to the new registration alone; earlier observers of the same key path hear
    // nothing.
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
  // With Initial the callback runs here, before the caller has the token.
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
  // Looked up again by name because the initial value has already run a setter, which may have
  // changed bindings_. If the entry is gone, the token dies on return and the observation ends
  // with it.
  for (Binding& entry : *bindings_)
    if (entry.name == binding) entry.token = std::move(token);
}

void KLObservable::unbind(const QString& binding) {
  if (!bindings_) return;
  // Erasing the entry destroys its token, which stops the forwarding.
  std::erase_if(*bindings_, [&](const Binding& entry) { return entry.name == binding; });
}

std::optional<KLObservable::BindingInfo> KLObservable::infoForBinding(const QString& binding) const {
  if (!bindings_) return std::nullopt;
  // A destroyed source takes its registrations with it, so the token turns inactive and the stale
  // pointer is never returned.
  for (const Binding& entry : *bindings_)
    if (entry.name == binding && entry.token.isActive()) return BindingInfo{entry.source, entry.keyPath};
  return std::nullopt;
}

void KLObservable::willChangeValueForKey(QStringView key) { willChange(key, settingChange()); }

void KLObservable::didChangeValueForKey(QStringView key) { didChange(key, settingChange()); }

// Must come before the assignment, while the old value can still be read; didChange completes the
// pair.
void KLObservable::willChange(QStringView key, const KLChange& info) {
  KLObservationRegistry::dispatch(this, key, info, true);
}

void KLObservable::didChange(QStringView key, const KLChange& info) {
  KLObservationRegistry::dispatch(this, key, info, false);
}

