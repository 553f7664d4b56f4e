// Tiny ZIZO disks for tests: builders for the label, partition headers,
// collision lists and directory items on the sparse in-memory disks of
// disk_io_double.h, and sparse image files of them for the disk library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk_io_double.h"
#include "file/dir.h"
#include "volume/pdp.h"

// Binds the core's disk I/O binding to the given disks (indexed by
// disk number) for the lifetime of the object; the previous binding returns.
using memory_disk_binding = disk_io_double;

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
dir_item_t single_cluster_item(uint32_t clus, uint32_t start_time, uint32_t end_time, uint32_t channel = 0);

// Saves the disk as a sparse image file of capacity sectors.
void save_image(const sparse_disk& disk, const std::string& path);
