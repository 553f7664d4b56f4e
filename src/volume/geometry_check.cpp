/*
 * Judges a mounted header by recomputing the layout from the table entry's size and the header's
 * cluster size, after testing both ends against the disk's capacity. The first test that fails
 * writes its reason and ends the check; on success why is left untouched, so the caller must clear
 * it beforehand.
 */
#include "volume/geometry_check.h"

#include <cinttypes>
#include <cstdio>

#include "qv_host.h"
#include "volume/pdp.h"
#include "volume/ptable.h"

bool geometry_is_plausible(const pdp_t* p, const partition_pair& entry, uint64_t disk_sectors, char* why,
                           size_t why_size) {
  const uint64_t entry_end = entry.start + entry.size;
  // The cluster count is widened before multiplying: 2,000,000 clusters of 4096 sectors make
  // 8,192,000,000, which does not fit in 32 bits.
  const uint64_t data_end = p->start_sector + p->data_off + uint64_t{p->total_clus} * p->sec_pre_clus;
  if (disk_sectors != 0 && entry_end > disk_sectors) {
    std::snprintf(why, why_size,
                  "its table entry ends at sector %" PRIu64 ", past the disk's %" PRIu64 " sectors",
                  entry_end, disk_sectors);
    return false;
  }
  if (disk_sectors != 0 && data_end > disk_sectors) {
    std::snprintf(why, why_size,
                  "its %u clusters of %u sectors end at sector %" PRIu64 ", past the disk's %" PRIu64
                  " sectors",
                  p->total_clus, p->sec_pre_clus, data_end, disk_sectors);
    return false;
  }
  // Every partition is laid out by its size and cluster size alone, so a
  // changed cluster size or count shows as a layout of another size.
  format_layout layout{};
  // A failed layout computation short-circuits the comparisons, so layout is compared only when it
  // has been filled.
  if (!compute_format_layout(entry.size, p->sec_pre_clus, &layout) || layout.total_clus != p->total_clus ||
      layout.data_off != p->data_off || layout.index_off != p->index_off) {
    std::snprintf(why, why_size,
                  "its header gives %u clusters of %u sectors from sector %u, which a partition of "
                  "%" PRIu64 " sectors does not have",
                  p->total_clus, p->sec_pre_clus, p->data_off, entry.size);
    return false;
  }
  return true;
}
