#pragma once

// KLAddressSlot: the slot of a table of 2^bits slots for an address, for
// small open-addressed tables that find texts again by where they live
// (names libxml2 keeps in its dictionary, interned keys, a class's keys).
// Fibonacci hashing: the address's bits are spread by one multiplication and
// the top `bits` of the product taken, so that nearby addresses (strings
// allocated one after another) land apart.

#include <cstddef>
#include <cstdint>

inline std::size_t KLAddressSlot(const void* address, int bits) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(address) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
