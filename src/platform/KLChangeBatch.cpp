#include "KLObservationRegistry.h"

#include <algorithm>

BatchState& batchState() {
  static BatchState state;
  return state;
}

KLChangeBatch::KLChangeBatch() { ++batchState().depth; }

KLChangeBatch::~KLChangeBatch() {
  if (--batchState().depth == 0) KLObservationRegistry::endBatch();
}

bool KLChangeBatch::isOpen() { return batchState().depth > 0; }

// `key` is an interned text (KLObservable::internedKey).
void KLObservationRegistry::hold(BatchState& batch, KLRegistration* reg, const QString& key) {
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
void KLObservationRegistry::dropHeld(KLRegistration* reg) {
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

void KLObservationRegistry::rememberSize(BatchState& batch, const KLObserver* observer, KLObservationContext context,
                         std::size_t size) {
  constexpr std::size_t kFew = 64, kObservers = 16;
  std::erase_if(batch.sizeHints, [&](const BatchState::SizeHint& hint) {
    return hint.observer == observer && hint.context == context;
  });
  if (size < kFew) return;
  if (batch.sizeHints.size() == kObservers) batch.sizeHints.erase(batch.sizeHints.begin());
  batch.sizeHints.push_back({observer, context, size});
}

void KLObservationRegistry::forgetBatchedObserver(const KLObserver* observer) {
  BatchState& batch = batchState();
  std::erase_if(batch.sizeHints, [observer](const BatchState::SizeHint& hint) { return hint.observer == observer; });
  for (PendingBatch& pending : batch.pending)
    if (pending.observer == observer) pending.observer = nullptr;
  if (batch.delivering)
    for (PendingBatch& pending : *batch.delivering)
      if (pending.observer == observer) pending.observer = nullptr;
}

void KLObservationRegistry::endBatch() {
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
