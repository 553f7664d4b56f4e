/*
 * Lays whole recordings straight into the sectors of the in-memory disk, so a test can read them
 * back without running the writer. write_recording walks the cluster list and gives each cluster a
 * directory item, an index byte and, if asked, patterned data. item_of works out an item from the
 * recording and the position alone, so it also serves as the expected value. holds_data recomputes
 * the pattern instead of keeping a copy of it.
 */
#include "zizo_files.h"

#include <cstring>

#include "volume/fstime.h"

namespace zizo_files {

using zizo_areas::memory_disk;

uint32_t cluster_start(const recording& r, size_t i) {
  return time_add(r.start_time, static_cast<int32_t>(i) * r.seconds_per_cluster);
}

uint32_t recording_end(const recording& r) {
  return time_add(r.start_time, static_cast<int32_t>(r.clusters.size()) * r.seconds_per_cluster);
}

// Needs a non-empty cluster list and i below its size, since last is unsigned and would wrap at
// zero clusters.
dir_item_t item_of(const recording& r, size_t i) {
  dir_item_t item{};
  const size_t last = r.clusters.size() - 1;
  item.item_type = i == 0 ? 1 : 2;
  // The channel and record type are split over two bytes. Channel 0x25, media 2 and record type 1
  // give 0x65 here and 0x02 in item_attr2.
  item.item_attr = static_cast<uint8_t>((r.channel & 0x0F) | ((r.media & 3) << 4) |
                                        ((r.record_type & 3) << 6));
  item.item_attr2 = static_cast<uint8_t>(((r.channel >> 4) & 3) | (r.record_type & 0xFC));
  item.item_num = static_cast<uint16_t>(i);
  item.start_time = cluster_start(r, i);
  item.end_time = time_add(item.start_time, r.seconds_per_cluster);
  item.up_cluster_no = i == 0 ? 0 : r.clusters[i - 1];
  item.first_cluster_no = r.clusters[0];
  item.head_length = r.head_length;
  item.img = r.img;
  item.repeat = r.repeat;
  if (i < last) {
    item.down_cluster_no = r.clusters[i + 1];
  } else if (r.open) {
    item.down_cluster_no = 0xFFFFFFFF;
  } else {
    item.down_cluster_no = 0;
    item.end_length = r.end_length;
  }
  // Comes after the per-position fields because it overrides them: with three closed clusters,
  // item 0 gets item_num 2 and the end time of the whole file.
  if (i == 0 && !r.open) {
    // The first item carries the file's totals.
    item.item_num = static_cast<uint16_t>(last);
    item.end_length = r.end_length;
    item.end_time = recording_end(r);
  }
  return item;
}

void write_item(memory_disk& disk, const pdp_t& pdp, uint32_t clus, const dir_item_t& item) {
  dir_item_encode(&item, zizo_areas::raw_dir_item(disk, pdp, clus));
}

dir_item_t read_item(memory_disk& disk, const pdp_t& pdp, uint32_t clus) {
  dir_item_t item{};
  dir_item_decode(zizo_areas::raw_dir_item(disk, pdp, clus), &item);
  return item;
}

void write_recording(memory_disk& disk, const pdp_t& pdp, const recording& r) {
  for (size_t i = 0; i < r.clusters.size(); ++i) {
    const uint32_t c = r.clusters[i];
    write_item(disk, pdp, c, item_of(r, i));
    // The top two bits hold the state, so channel 5 gives 0x85 for the first cluster and 0x05 for
    // the later ones.
    const uint8_t state = i == 0 ? 2 : 0;
    zizo_areas::put_index_byte(disk, pdp, c, static_cast<uint8_t>((state << 6) | (r.channel & 0x3F)));
    if (r.write_data) write_cluster_data(disk, pdp, c);
  }
}

uint8_t data_byte(uint32_t clus, uint32_t sector, uint32_t byte) {
  // The sum is cut to eight bits: cluster 8, sector 1, byte 0 gives 307 - 256 = 51. Clusters 256
  // apart therefore look alike.
  return static_cast<uint8_t>(clus * 37 + sector * 11 + byte);
}

void write_cluster_data(memory_disk& disk, const pdp_t& pdp, uint32_t clus) {
  const uint64_t first = pdp.start_sector + pdp.data_off + static_cast<uint64_t>(clus) * pdp.sec_pre_clus;
  for (uint32_t s = 0; s < pdp.sec_pre_clus; ++s) {
    uint8_t* p = disk.sector(first + s);
    for (uint32_t b = 0; b < 512; ++b) p[b] = data_byte(clus, s, b);
  }
}

bool holds_data(const uint8_t* buf, uint32_t clus, uint32_t first, uint32_t count) {
  for (uint32_t s = 0; s < count; ++s)
    for (uint32_t b = 0; b < 512; ++b)
      if (buf[s * 512 + b] != data_byte(clus, first + s, b)) return false;
  return true;
}

void mark_reserved(memory_disk& disk, const pdp_t& pdp) {
  for (uint32_t c = 0; c < pdp.rev_clus; ++c) {
    // State 3 with channel 0.
    zizo_areas::put_index_byte(disk, pdp, c, 0xC0);
    dir_item_t item{};
    item.item_type = 0xFE;
    write_item(disk, pdp, c, item);
  }
}

}  // namespace zizo_files
