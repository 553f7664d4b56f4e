// The directory sectors that hold file starts' items, and those that the
// first searches by time bisect, kept as a mount's read test passes them,
// so that the first listings after start-up read none of them again.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "file/search.h"
#include "volume/cache.h"
#include "volume/pdp.h"

namespace {
constexpr size_t STARTS_AT_A_TIME = 1024;
// Bisection levels kept per time section: 1,023 sectors at most, the reads
// of the first ten steps of a search.
constexpr unsigned PROBE_LEVELS = 10;
constexpr size_t PROBES = (size_t{1} << PROBE_LEVELS) - 1;

std::vector<uint64_t> g_probe_sectors;  // ascending

// Keeps the sectors of [lo, hi) that were noted as a bisection's.
void keep_probe_sectors(const pdp_t* pdp, uint64_t first, uint64_t lo, uint64_t hi, const uint8_t* data) {
  for (auto at = std::lower_bound(g_probe_sectors.begin(), g_probe_sectors.end(), lo);
       at != g_probe_sectors.end() && *at < hi; ++at) {
    if (peek_block(pdp->dev, *at) != nullptr) continue;  // the cached copy may hold changes
    if (!dir_memo_has_room()) return;
    dir_memo_keep(pdp, *at, data + (*at - first) * SECTOR_BYTES);
  }
}
}  // namespace

// The sections as the mount will build them from the header: without
// collisions, the current cycle from rev_clus to the write head and the
// older recordings behind it. With collisions nothing is noted; a guess that
// turns out wrong only takes room.
void dir_memo_begin_take(const pdp_t* pdp) {
  g_probe_sectors.clear();
  if (pdp->collision_count != 0 || pdp->current_cluster == 0) return;
  const uint32_t ranges[2][2] = {{pdp->rev_clus, pdp->current_cluster},
                                 {pdp->start_cluster2, pdp->end_cluster2}};
  std::vector<uint32_t> probes(PROBES);
  for (const auto& range : ranges) {
    if (range[0] == 0 || range[0] > range[1] || range[1] > pdp->total_clus) continue;
    const size_t n = bisection_probes(range[0], range[1], PROBE_LEVELS, probes.data(), probes.size());
    for (size_t i = 0; i < n; ++i) g_probe_sectors.push_back(dir_item_sector(pdp, probes[i]));
  }
  std::sort(g_probe_sectors.begin(), g_probe_sectors.end());
  g_probe_sectors.erase(std::unique(g_probe_sectors.begin(), g_probe_sectors.end()), g_probe_sectors.end());
}

void dir_memo_take_area(const pdp_t* pdp, uint64_t first, uint64_t count, const uint8_t* data) {
  const uint64_t dir_first = pdp->start_sector + pdp->dir_off;
  const uint64_t items = uint64_t{pdp->total_clus} + 1;  // clusters 0 .. total_clus
  const uint64_t dir_end = dir_first + (items + dir_item_layout::ITEMS_PER_SECTOR - 1) /
                                           dir_item_layout::ITEMS_PER_SECTOR;
  const uint64_t lo = first > dir_first ? first : dir_first;
  const uint64_t hi = first + count < dir_end ? first + count : dir_end;
  if (lo >= hi || !dir_memo_has_room()) return;
  keep_probe_sectors(pdp, first, lo, hi, data);
  uint64_t starts[STARTS_AT_A_TIME];
  for (uint64_t from = lo - dir_first; from < hi - dir_first;) {
    const size_t n = index_mirror_area_start_sectors(pdp, from, hi - dir_first, starts, STARTS_AT_A_TIME);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t sector = dir_first + starts[i];
      if (peek_block(pdp->dev, sector) != nullptr) continue;  // the cached copy may hold changes
      if (!dir_memo_has_room()) return;
      dir_memo_keep(pdp, sector, data + (sector - first) * SECTOR_BYTES);
    }
    if (n < STARTS_AT_A_TIME) return;
    from = starts[n - 1] + 1;
  }
}
