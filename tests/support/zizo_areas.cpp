#include "zizo_areas.h"

#include <cstring>

namespace zizo_areas {

namespace {
memory_disk* g_active = nullptr;
}

memory_disk::memory_disk(uint64_t capacity_sectors) : capacity_(capacity_sectors) {
  saved_ = g_disk_io[0];
  g_disk_io[0] = {&memory_disk::read, &memory_disk::write};
  g_active = this;
}

memory_disk::~memory_disk() {
  g_disk_io[0] = saved_;
  g_active = nullptr;
}

uint8_t* memory_disk::sector(uint64_t n) {
  auto it = sectors_.find(n);
  if (it == sectors_.end()) it = sectors_.emplace(n, std::array<uint8_t, SECTOR_BYTES>{}).first;
  return it->second.data();
}

uint8_t memory_disk::byte_at(uint64_t sector_no, int offset) { return sector(sector_no)[offset]; }

int memory_disk::writes_of(uint64_t n) const {
  auto it = write_counts_.find(n);
  return it == write_counts_.end() ? 0 : it->second;
}

void memory_disk::clear_counters() {
  write_counts_.clear();
  reads_ = 0;
}

int memory_disk::read(unsigned, unsigned count, uint64_t sector, void* buffer) {
  memory_disk* d = g_active;
  auto* out = static_cast<uint8_t*>(buffer);
  for (unsigned i = 0; i < count; ++i) {
    uint64_t n = sector + i;
    if (n >= d->capacity_ || d->read_failures_.count(n)) return -1;
    std::memcpy(out + i * SECTOR_BYTES, d->sector(n), SECTOR_BYTES);
    ++d->reads_;
  }
  return 0;
}

int memory_disk::write(unsigned, unsigned count, uint64_t sector, const void* buffer) {
  memory_disk* d = g_active;
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (unsigned i = 0; i < count; ++i) {
    uint64_t n = sector + i;
    if (n >= d->capacity_ || d->write_failures_.count(n)) return -1;
    std::memcpy(d->sector(n), in + i * SECTOR_BYTES, SECTOR_BYTES);
    ++d->write_counts_[n];
  }
  return 0;
}

void fill_pdp(pdp_t* pdp, const area_geometry& g) {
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

uint64_t disk_sectors_for(const area_geometry& g) {
  return g.start_sector + g.data_off + static_cast<uint64_t>(g.total_clus) * g.sec_pre_clus;
}

uint64_t dir_sector_of(const pdp_t& pdp, uint32_t clus) { return pdp.start_sector + pdp.dir_off + clus / 16; }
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
  for (uint32_t c = 0; c < pdp.total_clus; ++c) put_index_byte(disk, pdp, c, value);
}

}  // namespace zizo_areas
