// Test helpers for the directory and index areas: one in-memory disk of
// disk_io_double.h, a small partition geometry, and byte-level access to
// directory items and index bytes inside the disk.
#pragma once
#include <cstdint>
#include <vector>

#include "disk_io_double.h"
#include "volume/pdp.h"

namespace zizo_areas {

// Disk 0 in memory, bound to the I/O table for the lifetime of the object:
// sectors never written read as zeros; transfers past the capacity or
// touching a failing sector fail.
class memory_disk {
 public:
  explicit memory_disk(uint64_t capacity_sectors);

  uint8_t* sector(uint64_t n) { return disks_[0].sector(n); }  // creates it (zeroed) on first use
  uint8_t byte_at(uint64_t sector_no, int offset) { return sector(sector_no)[offset]; }
  void fail_read(uint64_t n) { io_.fail_read(0, n); }
  void fail_write(uint64_t n) { io_.fail_write(0, n); }
  // Number of successful writes that covered this sector.
  int writes_of(uint64_t n) const { return io_.writes_of(0, n); }
  // Sectors read successfully.
  int reads() const { return static_cast<int>(disks_[0].reads); }
  void clear_counters() { io_.clear_counters(); }

 private:
  std::vector<sparse_disk> disks_;
  disk_io_double io_{&disks_};
};

// Geometry of the test partition: 2048 clusters of 16 sectors, starting
// at sector 100 of disk 0 (partition 1), 8 reserved clusters.
struct area_geometry {
  uint64_t start_sector = 100;
  uint32_t dir_off = 187;
  uint32_t index_off = 320;
  uint32_t data_off = 336;
  uint32_t total_clus = 2048;
  uint32_t rev_clus = 8;
  uint32_t sec_pre_clus = 16;
};
void fill_pdp(pdp_t* pdp, const area_geometry& g = area_geometry{});
uint64_t disk_sectors_for(const area_geometry& g = area_geometry{});

// Absolute positions of a cluster's directory item and index byte.
uint64_t dir_sector_of(const pdp_t& pdp, uint32_t clus);
int dir_offset_of(uint32_t clus);
uint64_t index_sector_of(const pdp_t& pdp, uint32_t clus);

// The 32 raw bytes of a cluster's item on the disk (not through the cache).
uint8_t* raw_dir_item(memory_disk& disk, const pdp_t& pdp, uint32_t clus);
void put_index_byte(memory_disk& disk, const pdp_t& pdp, uint32_t clus, uint8_t value);
uint8_t raw_index_byte(memory_disk& disk, const pdp_t& pdp, uint32_t clus);
// Sets every index byte of clusters 0..total_clus-1.
void fill_index(memory_disk& disk, const pdp_t& pdp, uint8_t value);

}  // namespace zizo_areas
