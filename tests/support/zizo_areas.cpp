/*
 * Fills in a partition by hand from a geometry and reaches its directory items and index bytes
 * directly in the memory disk's sectors. A sector holds 16 directory items of 32 bytes or 512
 * index bytes, so division and remainder turn a cluster number into sector and offset.
 */
#include "zizo_areas.h"

#include <cstring>

namespace zizo_areas {

memory_disk::memory_disk(uint64_t capacity_sectors) : disks_(1) { disks_[0].capacity = capacity_sectors; }

void fill_pdp(pdp_t* pdp, const area_geometry& g) {
  // The two array pointers survive the memset, so they must be set or null before the call.
  uint32_t* collisions = pdp->collision_list;
  time_section* sections = pdp->sections;
  std::memset(static_cast<void*>(pdp), 0, sizeof *pdp);
  pdp->collision_list = collisions;
  pdp->sections = sections;
  pdp->type = 0;
  pdp->dev = 0;
  pdp->part = 1;
  pdp->start_sector = g.start_sector;
  pdp->temp_off = 34;
  pdp->dir_off = g.dir_off;
  pdp->index_off = g.index_off;
  pdp->data_off = g.data_off;
  pdp->total_clus = g.total_clus;
  pdp->rev_clus = g.rev_clus;
  pdp->sec_pre_clus = g.sec_pre_clus;
  pdp->sector_size = SECTOR_BYTES;
  pdp->status = 0x55;
}

// Gives the end of the data area: start 0, data_off 1000 and 10 clusters of 64 sectors need 1640.
uint64_t disk_sectors_for(const area_geometry& g) {
  return g.start_sector + g.data_off + static_cast<uint64_t>(g.total_clus) * g.sec_pre_clus;
}

uint64_t dir_sector_of(const pdp_t& pdp, uint32_t clus) { return pdp.start_sector + pdp.dir_off + clus / 16; }
// Cluster 35 is item 3 of the third directory sector, at byte 96.
int dir_offset_of(uint32_t clus) { return static_cast<int>(clus % 16) * 32; }
uint64_t index_sector_of(const pdp_t& pdp, uint32_t clus) {
  return pdp.start_sector + pdp.index_off + clus / 512;
}

uint8_t* raw_dir_item(memory_disk& disk, const pdp_t& pdp, uint32_t clus) {
  return disk.sector(dir_sector_of(pdp, clus)) + dir_offset_of(clus);
}

void put_index_byte(memory_disk& disk, const pdp_t& pdp, uint32_t clus, uint8_t value) {
  disk.sector(index_sector_of(pdp, clus))[clus % 512] = value;
}

uint8_t raw_index_byte(memory_disk& disk, const pdp_t& pdp, uint32_t clus) {
  return disk.sector(index_sector_of(pdp, clus))[clus % 512];
}

void fill_index(memory_disk& disk, const pdp_t& pdp, uint8_t value) {
  // Covers clusters below rev_clus as well, but leaves bytes past total_clus untouched.
  for (uint32_t c = 0; c < pdp.total_clus; ++c) put_index_byte(disk, pdp, c, value);
}

}  // namespace zizo_areas
