// Recordings laid out byte by byte in a test partition: directory items,
// index bytes and data sectors with a pattern that names cluster and sector.
// Builds on the in-memory disk and geometry of zizo_areas.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/dir.h"
#include "volume/pdp.h"
#include "zizo_areas.h"

namespace zizo_files {

struct recording {
  std::vector<uint32_t> clusters;  // in file order; clusters[0] is the first
  uint32_t channel = 0;
  uint32_t start_time = 0;           // packed start of the first cluster
  int32_t seconds_per_cluster = 10;  // each further cluster starts this much later
  uint16_t end_length = 0;           // data sectors in the last cluster; 0 = full
  bool open = false;                 // still being written: last item linked to 0xFFFFFFFF,
                                     // first item without totals
  uint8_t repeat = 0;
  uint8_t record_type = 0;
  uint8_t media = 2;
  uint8_t img = 0;
  uint16_t head_length = 0;
  bool write_data = true;  // fill the data sectors with the pattern
};

// Start time of cluster i of the recording.
uint32_t cluster_start(const recording& r, size_t i);
// End time of the whole recording.
uint32_t recording_end(const recording& r);

// The item a recording gives cluster i (on-disk form after encoding).
dir_item_t item_of(const recording& r, size_t i);
void write_recording(zizo_areas::memory_disk& disk, const pdp_t& pdp, const recording& r);
void write_item(zizo_areas::memory_disk& disk, const pdp_t& pdp, uint32_t clus, const dir_item_t& item);
dir_item_t read_item(zizo_areas::memory_disk& disk, const pdp_t& pdp, uint32_t clus);

// Data pattern: every byte tells its cluster, sector and position.
uint8_t data_byte(uint32_t clus, uint32_t sector, uint32_t byte);
void write_cluster_data(zizo_areas::memory_disk& disk, const pdp_t& pdp, uint32_t clus);
// Whether buf holds count sectors of the pattern of clus from sector first.
bool holds_data(const uint8_t* buf, uint32_t clus, uint32_t first, uint32_t count);

// Marks the reserved clusters below rev_clus in the index (as formatting does).
void mark_reserved(zizo_areas::memory_disk& disk, const pdp_t& pdp);

}  // namespace zizo_files
