/*
 * Builds in-memory disks holding one partition of known recordings, and turns their system sectors
 * into a flat byte string and back. make_base_image lays out the recordings and the header state,
 * finished_disk stores the header in the disk, and volume_overlay_sectors names the sectors that
 * overlay_bytes reads out and apply_overlay writes over. Both directions walk the same sector
 * list, so byte 512 * i of an input belongs to entry i of that list.
 */
#include "base_images.h"

#include <algorithm>
#include <cstring>

#include "volume/fstime.h"
#include "volume/partition_header_layout.h"
#include "zizo_volume.h"

namespace ph = partition_header;

namespace {
constexpr uint64_t BASE_PARTITION_SECTORS = 7168;     // 64 clusters after the system areas
constexpr uint64_t AREA_PARTITION_SECTORS = 2000000;  // reserves room for player and log
constexpr uint32_t BASE_SEC_PRE_CLUS = 8;
constexpr uint64_t TABLE_SECTOR = 30;
constexpr uint32_t USER_DATA_SECTORS = 2;

// Year 12 means 2012: at(14, 8, 0) is 2012-03-14 08:00:00, the date the paths in seeds.cpp spell
// out.
uint32_t at(unsigned day, unsigned hour, unsigned minute) { return pack_time(12, 3, day, hour, minute, 0); }

// Recordings of the newest pass over the data area, from data cluster first on.
void add_day_recordings(adapt_disk& image, uint32_t first, unsigned day) {
  // One call takes eleven data clusters: first to first + 2 for channel 0, the next two for
  // channel 1, then first + 5, 7 and 9 for channel 2 and first + 6, 8 and 10 for channel 3.
  // Another call must start at first + 11 or later, or the recordings overlap.
  image.add({.first_cluster = image.cluster(first),
             .clusters = 3,
             .channel = 0,
             .start_time = at(day, 8, 0),
             .end_length = 5,
             .head_length = 1});
  image.add({.first_cluster = image.cluster(first + 3),
             .clusters = 2,
             .channel = 1,
             .start_time = at(day, 9, 0),
             .record_type = 1});
  // Two channels recorded side by side, clusters interleaved.
  image.add({.first_cluster = image.cluster(first + 5),
             .clusters = 3,
             .channel = 2,
             .start_time = at(day, 23, 58),
             .repeat = 1,
             .stride = 2});
  image.add({.first_cluster = image.cluster(first + 6),
             .clusters = 3,
             .channel = 3,
             .start_time = at(day, 23, 58),
             .record_type = 2,
             .media = 0,
             .stride = 2});
}
}  // namespace

std::unique_ptr<adapt_disk> make_base_image(base_variant variant, bool areas) {
  auto image = std::make_unique<adapt_disk>(areas ? AREA_PARTITION_SECTORS : BASE_PARTITION_SECTORS,
                                            BASE_SEC_PRE_CLUS);
  add_day_recordings(*image, 0, 14);
  add_day_recordings(*image, 11, 15);
  pdp_t& h = image->header();
  if (variant == base_variant::left_open) h.status = 0;
  if (variant == base_variant::wrapped) {
    // The head wrapped: the older pass (day 13) lies behind it as section 2,
    // and a time jump back inside section 1 is on the collision list.
    const uint32_t head = image->cluster(21);
    // The two days end at data cluster 21, so 30 to 35 are still free for these six clusters of
    // day 13.
    image->add(
        {.first_cluster = image->cluster(30), .clusters = 4, .channel = 0, .start_time = at(13, 10, 0)});
    image->add(
        {.first_cluster = image->cluster(34), .clusters = 2, .channel = 4, .start_time = at(13, 11, 0)});
    image->set_head(head, at(14, 8, 0), at(16, 0, 2));
    h.start_cluster2 = image->cluster(30);
    h.end_cluster2 = image->cluster(40);
    h.start_time2 = at(13, 10, 0);
    h.end_time2 = at(13, 11, 2);
    // The count has to match the list written next, which holds one cluster.
    h.collision_count = 1;
    write_collisions(image->disk(), h, {image->cluster(11)});
  }
  return image;
}

// The order of this list is the input format: moving or adding an entry changes what the bytes of
// existing inputs and seeds land on.
std::vector<uint64_t> volume_overlay_sectors(const pdp_t& header) {
  const uint64_t clusters = header.total_clus;
  // Sixteen directory entries or 512 index entries fit a sector, rounded up. For 64 clusters that
  // is 4 and 1 sectors, so the list has 3 + 1 + 4 + 4 + 2 + 1 = 15 entries, or 7680 input bytes.
  const uint64_t dir_sectors = (clusters + 15) / 16;
  const uint64_t index_sectors = (clusters + 511) / 512;
  std::vector<uint64_t> list = {TABLE_SECTOR, ph::HEADER_SECTOR, header.collision_off};
  for (uint64_t i = 0; i < index_sectors; ++i) list.push_back(header.index_off + i);
  for (uint64_t i = 0; i < dir_sectors; ++i) list.push_back(header.dir_off + i);
  for (uint64_t i = 0; i < dir_sectors; ++i) list.push_back(header.second_dir + i);
  for (uint64_t i = 0; i < USER_DATA_SECTORS; ++i) list.push_back(header.ud_off + i);
  list.push_back(0);
  // The entries so far count from the start of the partition; this makes them sector numbers of
  // the disk.
  for (uint64_t& s : list) s += header.start_sector;
  return list;
}

std::vector<uint8_t> overlay_bytes(sparse_disk& disk, const std::vector<uint64_t>& sectors) {
  std::vector<uint8_t> bytes;
  for (uint64_t s : sectors) {
    const uint8_t* data = disk.sector(s);
    bytes.insert(bytes.end(), data, data + 512);
  }
  return bytes;
}

void apply_overlay(sparse_disk& disk, const std::vector<uint64_t>& sectors, const uint8_t* data,
                   size_t size) {
  // With 700 bytes, the first sector is replaced whole, the second gets 188 bytes and keeps its
  // other 324, and the loop stops at i = 2. Input beyond the last listed sector is ignored.
  for (size_t i = 0; i < sectors.size() && size > 512 * i; ++i) {
    const size_t n = std::min<size_t>(512, size - 512 * i);
    std::memcpy(disk.sector(sectors[i]), data + 512 * i, n);
  }
}

sparse_disk finished_disk(adapt_disk& image) {
  pdp_t& h = image.header();
  // These fields must be set before write_header, which puts the header into the disk that is
  // returned.
  h.saved_cluster = h.index_sync_clus = h.current_cluster;
  write_header(image.disk(), h);
  return image.disk();
}
