// Disks of small formatted partitions for the start-up, mount and status
// tests, in memory (bound to the disk I/O table) or as image files handed to
// the disk library.
#pragma once
#include <string>
#include <vector>

#include "temp_dir.h"
#include "zizo_volume.h"

constexpr uint64_t TEST_PART_SECTORS = 100000;  // 1458 clusters of 64 sectors
constexpr uint32_t TEST_SEC_PRE_CLUS = 64;

// A disk of n formatted partitions of TEST_PART_SECTORS each, laid end to end.
sparse_disk make_test_disk(int partitions, uint32_t dev);
// The header of partition part of a disk made by make_test_disk.
pdp_t test_header(const sparse_disk& disk, int part);

// Frees every driver slot and work driver, rebuilds the cache and drops the
// memory copies of index and directory sectors, without touching any disk.
void reset_core_state();

// Saves the disks as image files and points the disk library at them
// (chosen as a host chooses drives, ide_close, ide_init); the library is
// closed afterwards.
class image_drives {
 public:
  explicit image_drives(const std::vector<sparse_disk>& disks);
  ~image_drives();
  image_drives(const image_drives&) = delete;
  image_drives& operator=(const image_drives&) = delete;
  std::string path(size_t i) const { return dir_.file("disk" + std::to_string(i) + ".img"); }

 private:
  temp_dir dir_;
  size_t count_;
};
