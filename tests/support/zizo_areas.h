// Test helpers for the directory and index areas: a sparse in-memory disk
// bound to entry 0 of the disk I/O table, a small partition geometry, and
// byte-level access to directory items and index bytes inside the disk.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "volume/cache.h"
#include "volume/pdp.h"

namespace zizo_areas {

// Sectors never written read as zeros; reads and writes past the capacity
// or of chosen sectors fail. Only one disk exists at a time.
class memory_disk {
 public:
  explicit memory_disk(uint64_t capacity_sectors);
  ~memory_disk();
  memory_disk(const memory_disk&) = delete;
  memory_disk& operator=(const memory_disk&) = delete;

  uint8_t* sector(uint64_t n);  // creates it (zeroed) on first use
  uint8_t byte_at(uint64_t sector_no, int offset);
  void fail_read(uint64_t n) { read_failures_.insert(n); }
  void fail_write(uint64_t n) { write_failures_.insert(n); }
  // Number of single-sector writes that reached this sector.
  int writes_of(uint64_t n) const;
  int reads() const { return reads_; }
  void clear_counters();

 private:
  static int read(unsigned disk, unsigned count, uint64_t sector, void* buffer);
  static int write(unsigned disk, unsigned count, uint64_t sector, const void* buffer);

  uint64_t capacity_;
  std::map<uint64_t, std::array<uint8_t, SECTOR_BYTES>> sectors_;
  std::set<uint64_t> read_failures_;
  std::set<uint64_t> write_failures_;
  std::map<uint64_t, int> write_counts_;
  int reads_ = 0;
  disk_io_entry saved_{};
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
