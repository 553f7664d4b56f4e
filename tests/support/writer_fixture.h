// In-memory disks formatted by the core itself, mounted, with a fixed clock
// and file records opened for writing as the adapter opens them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "zizo_volume.h"

struct file_rec;
struct pdp_t;

// The core's clock reads this value while a fixed_clock lives.
class fixed_clock {
 public:
  explicit fixed_clock(uint32_t packed_time);
  ~fixed_clock();
  fixed_clock(const fixed_clock&) = delete;
  fixed_clock& operator=(const fixed_clock&) = delete;
  void set(uint32_t packed_time);
  void advance(int32_t seconds);
  uint32_t now() const;
};

// Disk 0 in memory with partitions of the given sizes laid end to end
// (the first from sector 0), formatted with k sectors per cluster and
// mounted. Adapter mode is off unless asked for.
class formatted_disk {
 public:
  formatted_disk(const std::vector<uint64_t>& partition_sectors, uint32_t k, bool adapt = false);
  ~formatted_disk();
  formatted_disk(const formatted_disk&) = delete;
  formatted_disk& operator=(const formatted_disk&) = delete;

  sparse_disk& disk() { return disks_[0]; }
  pdp_t* part(int n);
  int format_result() const { return format_result_; }
  // Sector of cluster clus of partition n, offset sectors in.
  uint64_t data_sector(int n, uint32_t clus, uint32_t offset = 0);
  // Unmounts and mounts every partition again (as a new start would).
  void remount();

 private:
  std::vector<sparse_disk> disks_;
  std::unique_ptr<memory_disk_binding> binding_;
  int partitions_ = 0;
  int format_result_ = 0;
};

// A record open for writing a recording on pdp, made the work driver of its
// type, as the adapter's first write does. data_start in bytes.
file_rec* open_for_writing(pdp_t* pdp, uint32_t channel, uint32_t data_start = 1024, uint8_t record_type = 0);

// Sectors filled with a pattern derived from seed.
std::vector<uint8_t> pattern_sectors(uint32_t count, uint32_t seed);

// The directory item / index byte of a cluster, read from the disk itself.
dir_item_t disk_dir_item(sparse_disk& disk, const pdp_t* pdp, uint32_t clus);
uint8_t disk_index_byte(sparse_disk& disk, const pdp_t* pdp, uint32_t clus);
