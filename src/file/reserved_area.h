// Initialising a directory or index area: zeroed on disk, then the entries
// of the reserved clusters marked through the cache.
#pragma once
#include <cstdint>
#include <cstring>

#include "core_result.h"
#include "volume/cache.h"

// mark(sector data, entry within the sector) marks one reserved entry; an
// area holds per_sector entries a sector. CORE_OK, or FILE_NO_SECTOR when a
// sector is not obtained.
template <typename Mark>
int init_reserved_area(uint32_t disk, uint64_t first, uint32_t sectors, uint32_t rev_clus,
                       uint32_t per_sector, Mark mark) {
  sync_disk(disk);
  zero_sectors(disk, first, sectors);
  uint64_t reserved = rev_clus;
  uint64_t capacity = static_cast<uint64_t>(sectors) * per_sector;
  if (reserved > capacity) reserved = capacity;  // never mark beyond the area
  for (uint64_t sec = 0; sec * per_sector < reserved; ++sec) {
    buffer_head* bh = read_block(disk, first + sec);
    if (bh == nullptr) return FILE_NO_SECTOR;
    // The sector was just zeroed on disk; a copy cached before is stale.
    std::memset(bh->data, 0, SECTOR_BYTES);
    for (uint64_t c = sec * per_sector; c < reserved && c < (sec + 1) * per_sector; ++c)
      mark(bh->data, static_cast<uint32_t>(c % per_sector));
    bh->dirt = 1;
    release_block(bh);
  }
  return 0;
}
