// A one-partition ZIZO disk for the path adapter's tests: recordings laid
// out byte by byte (directory items, index bytes, data with a pattern that
// names its cluster, sector and byte), mounted in memory or saved as an
// image for reclift-cli.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/pdp.h"
#include "zizo_volume.h"

struct adapt_recording {
  uint32_t first_cluster = 0;
  uint32_t clusters = 1;
  uint32_t channel = 0;     // 0-based
  uint32_t start_time = 0;  // packed
  int32_t seconds_per_cluster = 60;
  uint16_t end_length = 0;  // data sectors of the last cluster; 0 = full
  uint16_t head_length = 0;
  uint8_t repeat = 0;
  uint8_t record_type = 0;
  uint8_t media = 2;
  uint32_t stride = 1;  // cluster step; 2 interleaves two channels
};

class adapt_disk {
 public:
  // Partition 0 of disk 0 from sector 0, formatted with k sectors per cluster.
  explicit adapt_disk(uint64_t partition_sectors = 100000, uint32_t k = 64);
  ~adapt_disk();
  adapt_disk(const adapt_disk&) = delete;
  adapt_disk& operator=(const adapt_disk&) = delete;

  pdp_t& header() { return header_; }
  sparse_disk& disk() { return disks_[0]; }
  uint32_t cluster(uint32_t i) const { return header_.rev_clus + i; }  // i-th data cluster

  // Lays a recording out; with data false the data sectors are left for
  // save_image to generate (large benchmark images).
  void add(const adapt_recording& r, bool data = true);
  // Stream bytes of a recording (every data sector after its header).
  std::vector<uint8_t> stream_of(const adapt_recording& r) const;
  uint64_t stream_bytes(const adapt_recording& r) const;

  // The write head and times of section 1, when a test sets them itself
  // (section 2: header().start_cluster2 and friends).
  void set_head(uint32_t current_cluster, uint32_t start_time1, uint32_t end_time1);

  // Writes the header (write head at the last cluster added unless set) and
  // mounts the partition in memory; the core's state is reset first.
  void mount();
  // Writes the header and saves an image file (generating data sectors of
  // recordings added without data).
  void save(const std::string& path);

  static uint8_t data_byte(uint32_t clus, uint32_t sector, uint32_t byte);

 private:
  void finish_header();
  std::vector<sparse_disk> disks_;
  pdp_t header_{};
  bool head_set_ = false;
  std::vector<adapt_recording> lazy_;
  std::unique_ptr<memory_disk_binding> binding_;
};
