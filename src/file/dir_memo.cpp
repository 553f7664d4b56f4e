#include "file/dir_memo.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/huge_pages.h"
#include "file/slot_table.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace {
constexpr size_t MAX_SECTORS = 8192;  // 4 MiB
// Read-ahead: wanted sectors at most MERGE_GAP apart share a request of at
// most REQUEST_SECTORS; the sectors between them are read and let go.
constexpr uint64_t MERGE_GAP = 16;
constexpr uint64_t REQUEST_SECTORS = 256;
alignas(512) uint8_t g_read_ahead_area[REQUEST_SECTORS * SECTOR_BYTES];

struct kept_sector {
  kept_sector(uint64_t k, const uint8_t* from) : key(k) {
    std::copy(from, from + SECTOR_BYTES, data.begin());
  }
  uint64_t key;
  std::array<uint8_t, SECTOR_BYTES> data;
};

struct memo {
  uint32_t epoch = 0;
  slot_table<MAX_SECTORS> where;  // key -> slot
  std::vector<kept_sector> slots;
  size_t next = 0;  // slot replaced next once full (oldest first)
};

memo g_memo;
// The slot found last: items of one sector are often read one after another.
size_t g_last_slot = SIZE_MAX;
uint64_t g_last_key = UINT64_MAX;

void forget_last() {
  g_last_slot = SIZE_MAX;
  g_last_key = UINT64_MAX;
}
bool g_enabled = true;
bool g_observing = false;

// Disk numbers fit 16 bits and sectors 48 (128 PiB).
uint64_t key_of(uint32_t dev, uint64_t sector) { return (uint64_t{dev & 0xFFFF} << 48) | sector; }

void clear() {
  forget_last();
  g_memo.where.clear();
  g_memo.slots.clear();
  g_memo.next = 0;
}

// A cache reset (each start-up begins with one) voids the copies: the cache
// may have dropped changes they followed. Sectors kept by a mount's read
// test, after the reset, stay for the listings of the new generation.
void check_fresh() {
  if (g_memo.epoch == cache_epoch()) return;
  clear();
  g_memo.epoch = cache_epoch();
}

bool is_mounted(const pdp_t* pdp) {
  return pdp >= g_drivers && pdp < g_drivers + MAX_DRIVERS &&
         pdp->type != static_cast<int32_t>(FREE_SLOT_TYPE);
}

void observe_write(uint32_t dev, uint64_t sector, uint64_t count, const uint8_t* data, bool ok) {
  if (g_memo.where.empty()) return;
  for (uint64_t s = sector; s < sector + count; ++s) {
    const uint64_t key = key_of(dev, s);
    const size_t slot = g_memo.where.find(key);
    if (slot == SIZE_MAX) continue;
    if (!ok) {  // what the disk now holds is unknown
      forget_last();
      g_memo.slots[slot].key = UINT64_MAX;
      g_memo.where.erase(key);
      continue;
    }
    // A cached copy is what the accessors read, even when a raw write passed it by.
    const uint8_t* from = peek_block(dev, s);
    if (from == nullptr) from = data + (s - sector) * SECTOR_BYTES;
    std::copy(from, from + SECTOR_BYTES, g_memo.slots[slot].data.begin());
  }
}
}  // namespace

const uint8_t* dir_memo_find(const pdp_t* pdp, uint64_t sector) {
  if (!g_enabled || !is_mounted(pdp)) return nullptr;
  check_fresh();
  const uint64_t key = key_of(pdp->dev, sector);
  if (key == g_last_key) return g_memo.slots[g_last_slot].data.data();
  const size_t slot = g_memo.where.find(key);
  if (slot == SIZE_MAX) return nullptr;
  g_last_key = key;
  g_last_slot = slot;
  return g_memo.slots[slot].data.data();
}

void dir_memo_keep(const pdp_t* pdp, uint64_t sector, const uint8_t* data) {
  if (!g_enabled || !is_mounted(pdp)) return;
  check_fresh();
  if (!g_observing) {
    add_sector_write_observer(observe_write);
    g_observing = true;
  }
  const uint64_t key = key_of(pdp->dev, sector);
  if (key == slot_table<MAX_SECTORS>::NONE || g_memo.where.find(key) != SIZE_MAX) return;
  size_t slot;
  if (g_memo.slots.size() < MAX_SECTORS) {
    if (g_memo.slots.capacity() < MAX_SECTORS) {
      g_memo.slots.reserve(MAX_SECTORS);
      advise_huge_pages(g_memo.slots.data(), MAX_SECTORS * sizeof(kept_sector));
    }
    slot = g_memo.slots.size();
    g_memo.slots.emplace_back(key, data);
  } else {
    slot = g_memo.next;
    g_memo.next = (g_memo.next + 1) % MAX_SECTORS;
    g_memo.where.erase(g_memo.slots[slot].key);
    if (slot == g_last_slot) forget_last();
    g_memo.slots[slot].key = key;
    std::copy(data, data + SECTOR_BYTES, g_memo.slots[slot].data.begin());
  }
  g_memo.where.put(key, slot);
}

bool dir_memo_has_room() {
  check_fresh();
  return g_memo.slots.size() < MAX_SECTORS;
}

void dir_memo_read_ahead(const pdp_t* pdp, const uint64_t* sectors, size_t count) {
  if (!g_enabled || !is_mounted(pdp)) return;
  check_fresh();
  // Only what is neither kept nor cached: a cached copy may hold changes.
  auto wanted = [pdp](uint64_t s) {
    return g_memo.where.find(key_of(pdp->dev, s)) == SIZE_MAX && peek_block(pdp->dev, s) == nullptr;
  };
  size_t i = 0;
  while (i < count) {
    if (!wanted(sectors[i])) {
      ++i;
      continue;
    }
    const uint64_t first = sectors[i];
    size_t j = i + 1;  // sectors[i, j) go into one request
    while (j < count && sectors[j] >= sectors[j - 1] && sectors[j] - sectors[j - 1] <= MERGE_GAP &&
           sectors[j] - first < REQUEST_SECTORS)
      ++j;
    const uint64_t span = sectors[j - 1] - first + 1;
    if (try_read_sectors(pdp->dev, static_cast<uint16_t>(span), first, g_read_ahead_area) == CORE_OK) {
      for (size_t k = i; k < j; ++k) {
        if (k > i && sectors[k] == sectors[k - 1]) continue;
        if (wanted(sectors[k]))
          dir_memo_keep(pdp, sectors[k], g_read_ahead_area + (sectors[k] - first) * SECTOR_BYTES);
      }
    }
    i = j;
  }
}

void dir_memo_note_change(uint32_t dev, uint64_t sector, const uint8_t* data) {
  const size_t slot = g_memo.where.find(key_of(dev, sector));
  if (slot != SIZE_MAX) std::copy(data, data + SECTOR_BYTES, g_memo.slots[slot].data.begin());
}

void dir_memo_forget_all() { clear(); }

void dir_memo_set_enabled(bool enabled) {
  g_enabled = enabled;
  if (!enabled) clear();  // nothing is kept while off
}
