// The salvaging read: whatever sectors of a range can be read land in
// place, the rest are zero-filled and given back as ranges, so that a copy
// keeps every readable byte around a bad sector.
#include <cstring>

#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"

namespace {
// Adds sector s to the ranges, joining it to the last one where it follows.
void add_unreadable(uint64_t s, qv_sector_range* ranges, int max, int* used) {
  if (*used > 0 && ranges[*used - 1].first + ranges[*used - 1].count == s) {
    ++ranges[*used - 1].count;
  } else if (*used < max) {
    ranges[(*used)++] = {s, 1};
  } else if (max > 0) {
    // No room for another range: the last one stretches to cover it.
    ranges[max - 1].count = s + 1 - ranges[max - 1].first;
  }
}
}  // namespace

int qv_read_salvage(uint32_t dev, uint32_t count, uint64_t sector, void* buffer, qv_sector_range* ranges,
                    int max_ranges, int* used) {
  if (used) *used = 0;
  if (!buffer || count == 0) return -1;
  int unused = 0;
  if (!used) used = &unused;
  auto* out = static_cast<uint8_t*>(buffer);
  fs_lock();
  int unreadable = 0;
  // The whole range first; where it fails, steps of the cache's transfer
  // size, and only a step that fails sector by sector.
  const bool whole = count <= 0xFFFF && try_read_sectors(dev, static_cast<uint16_t>(count), sector, out) == 0;
  for (uint32_t step = 0; !whole && step < count; step += TRANSFER_SECTORS) {
    const uint32_t n = count - step < TRANSFER_SECTORS ? count - step : TRANSFER_SECTORS;
    uint8_t* at = out + uint64_t{step} * SECTOR_BYTES;
    if (try_read_sectors(dev, static_cast<uint16_t>(n), sector + step, at) == 0) continue;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* one = at + uint64_t{i} * SECTOR_BYTES;
      if (peek_block(dev, sector + step + i) || read_sectors(dev, 1, sector + step + i, one) == 0) continue;
      std::memset(one, 0, SECTOR_BYTES);
      add_unreadable(sector + step + i, ranges, max_ranges, used);
      ++unreadable;
    }
  }
  // What the cache holds is what every reader of the core sees.
  for (uint32_t i = 0; i < count; ++i) {
    if (const uint8_t* cached = peek_block(dev, sector + i))
      std::memcpy(out + uint64_t{i} * SECTOR_BYTES, cached, SECTOR_BYTES);
  }
  fs_unlock();
  return unreadable;
}
