#include "file/slot_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <unordered_map>

namespace {
constexpr size_t KEYS = 64;

// Every key the reference holds is found with its slot, and a sample of
// others is not.
void expect_same(const slot_table<KEYS>& table, const std::unordered_map<uint64_t, size_t>& reference,
                 uint64_t key_range) {
  EXPECT_EQ(table.empty(), reference.empty());
  for (uint64_t key = 0; key < key_range; ++key) {
    auto it = reference.find(key);
    ASSERT_EQ(table.find(key), it == reference.end() ? SIZE_MAX : it->second) << "key " << key;
  }
}

// Random puts, overwrites and erases over a small key range (long probe
// runs that wrap around the end) agree with a reference map at every step.
TEST(SlotTable, AgreesWithAReferenceMapThroughPutsAndErases) {
  for (uint64_t key_range : {KEYS, 3 * KEYS, 1000 * KEYS}) {
    std::mt19937_64 random(key_range);
    slot_table<KEYS> table;
    std::unordered_map<uint64_t, size_t> reference;
    for (int step = 0; step < 20000; ++step) {
      const uint64_t key = random() % key_range;
      if (random() % 2 == 0 && reference.size() < KEYS) {
        const size_t slot = random() % KEYS;
        table.put(key, slot);
        reference[key] = slot;
      } else {
        table.erase(key);
        reference.erase(key);
      }
      if (step % 97 == 0) expect_same(table, reference, key_range < 4 * KEYS ? key_range : 4 * KEYS);
      ASSERT_EQ(table.find(key), reference.count(key) ? reference[key] : SIZE_MAX);
    }
    for (const auto& [key, slot] : reference) ASSERT_EQ(table.find(key), slot);
    table.clear();
    reference.clear();
    expect_same(table, reference, KEYS);
  }
}

// The kept sectors' pattern: ascending sectors of two disks, the oldest
// let go once full.
TEST(SlotTable, OldestFirstReplacementKeepsTheNewestKeys) {
  slot_table<KEYS> table;
  std::deque<uint64_t> kept;
  for (uint64_t n = 0; n < 50 * KEYS; ++n) {
    const uint64_t key = (n % 2 == 0 ? 0 : uint64_t{1} << 48) | (1000000 + n / 2);
    if (kept.size() == KEYS) {
      table.erase(kept.front());
      kept.pop_front();
    }
    table.put(key, n % KEYS);
    kept.push_back(key);
  }
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(table.find(kept[i]), (50 * KEYS - KEYS + i) % KEYS);
  EXPECT_EQ(table.find(kept.front() - 2), SIZE_MAX);
}

TEST(SlotTable, TheEmptyMarkIsNeverAKey) {
  slot_table<KEYS> table;
  table.put(5, 1);
  EXPECT_EQ(table.find(slot_table<KEYS>::NONE), SIZE_MAX);
  table.erase(slot_table<KEYS>::NONE);
  EXPECT_EQ(table.find(5), 1u);
  EXPECT_FALSE(table.empty());
}
}  // namespace
