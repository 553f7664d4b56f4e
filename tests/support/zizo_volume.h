// Tiny ZIZO disks for tests: sparse in-memory disks that the core's disk I/O
// table can be bound to (with injectable read failures), builders for the
// label, partition headers, collision lists and directory items, and sparse
// image files for the disk library.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "file/dir.h"
#include "volume/pdp.h"

struct sparse_disk {
  uint64_t capacity = 0;  // sectors
  std::map<uint64_t, std::array<uint8_t, 512>> sectors;
  // Sector ranges [first, last] whose reads fail.
  std::vector<std::pair<uint64_t, uint64_t>> bad_reads;
  uint64_t reads = 0;   // sectors read through the I/O table
  uint64_t writes = 0;  // sectors written through the I/O table

  uint8_t* sector(uint64_t n);                // created zeroed on first use
  const uint8_t* find(uint64_t n) const;      // nullptr for a zero sector
};

// Binds entry 0 of the core's disk I/O table to the given disks (indexed by
// disk number) for the lifetime of the object; the previous binding returns.
class memory_disk_binding {
 public:
  explicit memory_disk_binding(std::vector<sparse_disk>* disks);
  ~memory_disk_binding();
  memory_disk_binding(const memory_disk_binding&) = delete;
  memory_disk_binding& operator=(const memory_disk_binding&) = delete;
};

// Read failures injected over whatever entry 0 is bound to (e.g. the disk
// library): reads touching [first, last] of disk fail.
class read_fault_binding {
 public:
  read_fault_binding(unsigned disk, uint64_t first, uint64_t last);
  ~read_fault_binding();
  read_fault_binding(const read_fault_binding&) = delete;
  read_fault_binding& operator=(const read_fault_binding&) = delete;
};

struct volume_entry {
  uint64_t start;
  uint64_t size;
};

// Signature sector and a valid partition table with up to four entries.
void write_disk_label(sparse_disk& disk, const std::vector<volume_entry>& entries);

// Header of a freshly formatted partition (layout of the format operation);
// the record is filled in memory, not written.
pdp_t formatted_header(uint64_t start, uint64_t size, uint32_t sec_pre_clus, uint32_t dev);

// Writes the header's 336 bytes and the magic at start + 34.
void write_header(sparse_disk& disk, const pdp_t& header);
// Writes the collision list sector (collision_off, or 38 when 0).
void write_collisions(sparse_disk& disk, const pdp_t& header, const std::vector<uint32_t>& list);
// Writes a directory item of cluster clus into the first directory copy.
void write_dir_item(sparse_disk& disk, const pdp_t& header, uint32_t clus, const dir_item_t& item);
// A closed one-cluster file: first item with start and end time.
dir_item_t single_cluster_item(uint32_t clus, uint32_t start_time, uint32_t end_time,
                               uint32_t channel = 0);

// Saves the disk as a sparse image file of capacity sectors.
void save_image(const sparse_disk& disk, const std::string& path);
