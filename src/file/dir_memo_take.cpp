// The directory sectors that hold file starts' items, kept as a mount's read
// test passes them, so that the first listing after start-up reads none of
// them again.
#include <cstdint>

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "volume/cache.h"
#include "volume/pdp.h"

namespace {
constexpr size_t STARTS_AT_A_TIME = 1024;
}  // namespace

void dir_memo_take_area(const pdp_t* pdp, uint64_t first, uint64_t count, const uint8_t* data) {
  const uint64_t dir_first = pdp->start_sector + pdp->dir_off;
  const uint64_t items = uint64_t{pdp->total_clus} + 1;  // clusters 0 .. total_clus
  const uint64_t dir_end = dir_first + (items + dir_item_layout::ITEMS_PER_SECTOR - 1) /
                                           dir_item_layout::ITEMS_PER_SECTOR;
  const uint64_t lo = first > dir_first ? first : dir_first;
  const uint64_t hi = first + count < dir_end ? first + count : dir_end;
  if (lo >= hi || !dir_memo_has_room()) return;
  uint32_t starts[STARTS_AT_A_TIME];
  uint64_t from = (lo - dir_first) * dir_item_layout::ITEMS_PER_SECTOR;
  const uint64_t to = (hi - dir_first) * dir_item_layout::ITEMS_PER_SECTOR - 1;
  uint64_t last_kept = UINT64_MAX;
  while (from <= to && from <= UINT32_MAX) {
    const size_t n = index_mirror_area_file_starts(pdp, static_cast<uint32_t>(from),
                                                   static_cast<uint32_t>(to < UINT32_MAX ? to : UINT32_MAX),
                                                   starts, STARTS_AT_A_TIME);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t sector = dir_item_sector(pdp, starts[i]);
      if (sector == last_kept) continue;
      last_kept = sector;
      if (peek_block(pdp->dev, sector) != nullptr) continue;  // the cached copy may hold changes
      if (!dir_memo_has_room()) return;
      dir_memo_keep(pdp, sector, data + (sector - first) * SECTOR_BYTES);
    }
    if (n < STARTS_AT_A_TIME) return;
    from = uint64_t{starts[n - 1]} + 1;
  }
}
