// An image made by the image maker in a temporary folder, with byte-level
// access to its directory items, so that a test can damage a few bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file/dir.h"
#include "image_maker.h"
#include "temp_dir.h"

struct made_image {
  temp_dir dir;
  std::string path = dir.file("disk.img");
  std::vector<recording_plan> list;
  image_report report;

  // Parses recordings and writes the image; false with the reason.
  bool make(const std::string& recordings, const image_options& options, std::string* error);

  // The directory item of cluster clus of partition part, in the file.
  dir_item_t item(int part, uint32_t clus) const;
  void put_item(int part, uint32_t clus, const dir_item_t& item) const;
  // The last cluster of the file whose first cluster is first (down links).
  uint32_t last_cluster(int part, uint32_t first) const;
  // Raw bytes of the file.
  std::vector<uint8_t> read(uint64_t offset, size_t n) const;
  void write(uint64_t offset, const std::vector<uint8_t>& bytes) const;
  // The byte offset of a partition's first sector.
  uint64_t partition_offset(int part) const;
};
