// A fixed-size map from 64-bit keys to slot numbers.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Kept-sector keys -> slot numbers for at most MAX_KEYS keys: open
// addressing with linear probing, never more than half full, so that a
// lookup per file start costs a multiply and a probe or two.
template <size_t MAX_KEYS>
class slot_table {
 public:
  static constexpr uint64_t NONE = UINT64_MAX;  // an empty place; no key is NONE

  bool empty() const { return count_ == 0; }
  void clear() {
    if (count_ == 0) return;
    std::fill(places_.begin(), places_.end(), place{});
    count_ = 0;
  }
  // The slot of key, or SIZE_MAX.
  size_t find(uint64_t key) const {
    if (key == NONE) return SIZE_MAX;
    for (size_t at = home(key);; at = (at + 1) & MASK) {
      if (places_[at].key == key) return places_[at].slot;
      if (places_[at].key == NONE) return SIZE_MAX;
    }
  }
  void put(uint64_t key, size_t slot) {
    size_t at = home(key);
    while (places_[at].key != NONE && places_[at].key != key) at = (at + 1) & MASK;
    if (places_[at].key == NONE) ++count_;
    places_[at] = {key, static_cast<uint32_t>(slot)};
  }
  void erase(uint64_t key) {
    if (key == NONE) return;
    size_t at = home(key);
    while (places_[at].key != key) {
      if (places_[at].key == NONE) return;
      at = (at + 1) & MASK;
    }
    // Moves back each later key of the run that may not stay behind the gap.
    for (size_t next = (at + 1) & MASK; places_[next].key != NONE; next = (next + 1) & MASK) {
      const size_t want = home(places_[next].key);
      if (((next - want) & MASK) >= ((next - at) & MASK)) {
        places_[at] = places_[next];
        at = next;
      }
    }
    places_[at] = place{};
    --count_;
  }

 private:
  static_assert(std::has_single_bit(MAX_KEYS));
  static constexpr size_t PLACES = 2 * MAX_KEYS;
  static constexpr size_t MASK = PLACES - 1;
  static size_t home(uint64_t key) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - std::bit_width(MASK)));
  }

  // A key and its slot side by side: a lookup touches one cache line.
  struct place {
    uint64_t key = NONE;
    uint32_t slot = 0;
  };
  std::vector<place> places_ = std::vector<place>(PLACES);
  size_t count_ = 0;
};
