#pragma once

// KLPointerIndex: where each object of a list is, by its address.
//
// assign(list) indexes the list (each object at its first position; null
// entries are skipped); indexOf(object) gives its position, or -1. One flat
// table with open addressing, made in one allocation: a list of a hundred
// thousand objects is indexed in about a millisecond, where a node per
// object would cost a hundred allocations a millisecond to make and free.

#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

class KLPointerIndex {
 public:
  template <class T>
  void assign(const QList<std::shared_ptr<T>>& list) {
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(list.size()) * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (qsizetype i = 0; i < list.size(); ++i) {
      const void* key = list[i].get();
      if (!key) continue;
      for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
        if (!slots_[at].key) {
          slots_[at] = {key, i};
          break;
        }
        if (slots_[at].key == key) break;  // the first position counts
      }
    }
  }

  qsizetype indexOf(const void* key) const {
    if (!key || slots_.empty()) return -1;
    for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      if (slots_[at].key == key) return slots_[at].index;
      if (!slots_[at].key) return -1;
    }
  }

  void clear() {
    slots_.clear();
    mask_ = 0;
  }

 private:
  struct Slot {
    const void* key = nullptr;
    qsizetype index = -1;
  };
  // Addresses are aligned and close together: mixed so that neighbours
  // spread over the table.
  static std::size_t hash(const void* key) {
    std::uint64_t x = reinterpret_cast<std::uintptr_t>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};
