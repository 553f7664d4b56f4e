// Partition format and disk initialisation: the layout of an empty ZIZO
// file system inside a partition.
#pragma once
#include <cstdint>

struct partition_pair;

constexpr uint32_t DEFAULT_SEC_PRE_CLUS = 4096;  // 2 MiB clusters

// Layout of a formatted partition of size sectors with k sectors per cluster.
struct format_layout {
  uint32_t clusters;
  uint32_t rounded_clusters;  // clusters rounded up to a multiple of 49152
  uint32_t dir_size;
  uint32_t index_size;
  uint32_t dir_off;
  uint32_t second_dir;
  uint32_t index_off;
  uint32_t data_off;
  uint32_t rev_clus;
  uint32_t total_clus;
  uint32_t player_off;  // 0 when the reserved space has no room
  uint32_t player_size;
  uint32_t log_off;
  uint32_t log_size;
};
// false when size is 0, k is not a power of two or the clusters exceed 32 bits.
bool compute_format_layout(uint64_t size, uint32_t k, format_layout* out);

// 0, 1 bad argument / table / size, 4 sector not obtained, or an area error.
int qv_format_driver(int disk, int part, uint32_t sec_pre_clus);
// One partition over the whole disk, formatted and mounted; always 0.
int init_disk(int disk);
