/*
 * Turns adapt_recording descriptions into directory items, index bytes and patterned data on an
 * in-memory disk. add() writes a recording's clusters at once and moves the write head and section
 * 1 times in header_ along, unless set_head() has fixed them. Changes to header_ reach the disk
 * through finish_header(), which mount() and save() call first, so they must be made before
 * either. Recordings added without data wait in lazy_, and save() alone generates their sectors,
 * in the image file. stream_of() computes the expected bytes from data_byte() and does not read
 * the disk.
 */
#include "adapt_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "common/le.h"
#include "common/print.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/file_rec.h"
#include "mount_fixture.h"
#include "qv.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/sections.h"

namespace di = dir_item_layout;

namespace {

// With first_cluster 100 and stride 2, the clusters are 100, 102, 104.
uint32_t cluster_of(const adapt_recording& r, uint32_t i) { return r.first_cluster + i * r.stride; }

// Channel and record type are split over two bytes: the low four channel bits and low two type
// bits go to item_attr, the rest to item_attr2. Channel 17 gives 1 in each.
dir_item_t item_for(const adapt_recording& r, uint32_t i, uint32_t k) {
  dir_item_t item{};
  const bool first = i == 0, last = i + 1 == r.clusters;
  item.item_type = first ? di::TYPE_FIRST : di::TYPE_NEXT;
  item.item_attr = static_cast<uint8_t>((r.channel & 0x0F) | ((r.media & 3) << 4) |
                                        ((r.record_type & 3) << 6));
  item.item_attr2 = static_cast<uint8_t>(((r.channel >> 4) & 3) | (r.record_type & 0xFC));
  uint16_t end_length = r.end_length ? r.end_length : static_cast<uint16_t>(k);
  item.start_time = time_add(r.start_time, static_cast<int32_t>(i) * r.seconds_per_cluster);
  item.end_time = time_add(item.start_time, r.seconds_per_cluster);
  // The first item counts the clusters after it, the others hold their position: three clusters
  // give 2, 1, 2.
  item.item_num = static_cast<uint16_t>(first ? r.clusters - 1 : i);
  // The first item's end time covers the whole recording, not just its own cluster.
  if (first) item.end_time = time_add(r.start_time, static_cast<int32_t>(r.clusters) * r.seconds_per_cluster);
  // A down link of 0 ends the chain, as an up link of 0 starts it.
  item.down_cluster_no = last ? 0 : cluster_of(r, i + 1);
  item.end_length = (first || last) ? end_length : 0;
  item.head_length = r.head_length;
  item.up_cluster_no = first ? 0 : cluster_of(r, i - 1);
  item.first_cluster_no = r.first_cluster;
  item.repeat = r.repeat;
  return item;
}

// One byte per cluster: cluster 1000 is byte 488 of the second index sector.
void write_index_byte(sparse_disk& disk, const pdp_t& p, uint32_t clus, uint8_t value) {
  disk.sector(p.start_sector + p.index_off + clus / 512)[clus % 512] = value;
}

}  // namespace

// byte * 3 alone repeats after 256 bytes in the 8-bit result; byte >> 8 makes the two halves of a
// sector differ.
uint8_t adapt_disk::data_byte(uint32_t clus, uint32_t sector, uint32_t byte) {
  return static_cast<uint8_t>(clus * 131 + sector * 7 + byte * 3 + (byte >> 8));
}

adapt_disk::adapt_disk(uint64_t partition_sectors, uint32_t k) : disks_(1) {
  sparse_disk& d = disks_[0];
  d.capacity = partition_sectors;
  write_disk_label(d, {{0, partition_sectors}});
  header_ = formatted_header(0, partition_sectors, k, 0);
  // The clusters before rev_clus get a mark that add() does not write; cluster(0) is the first one
  // after them.
  for (uint32_t c = 0; c < header_.rev_clus; ++c) write_index_byte(d, header_, c, 0xC0);
}

adapt_disk::~adapt_disk() = default;

void adapt_disk::add(const adapt_recording& r, bool data) {
  const uint32_t k = header_.sec_pre_clus;
  for (uint32_t i = 0; i < r.clusters; ++i) {
    uint32_t clus = cluster_of(r, i);
    write_dir_item(disks_[0], header_, clus, item_for(r, i, k));
    // The top two bits are 2 for a first cluster and 0 for the others: channel 1 gives 0x81, then
    // 0x01.
    write_index_byte(disks_[0], header_, clus,
                     static_cast<uint8_t>(((i == 0 ? 2 : 0) << 6) | (r.channel & 0x3F)));
    if (data) {
      for (uint32_t s = 0; s < k; ++s) {
        uint8_t* sec = disks_[0].sector(header_.start_sector + header_.data_off + uint64_t{clus} * k + s);
        for (uint32_t b = 0; b < 512; ++b) sec[b] = data_byte(clus, s, b);
      }
    }
    // Keeps the highest cluster, so the order in which recordings are added does not matter.
    if (!head_set_ && clus > header_.current_cluster) header_.current_cluster = clus;
  }
  if (!data) lazy_.push_back(r);
  if (!head_set_) {
    // A start time of 0 counts as not yet set.
    if (header_.start_time1 == 0 || time_cmp(r.start_time, header_.start_time1) < 0)
      header_.start_time1 = r.start_time;
    uint32_t end = time_add(r.start_time, static_cast<int32_t>(r.clusters) * r.seconds_per_cluster);
    if (time_cmp(end, header_.end_time1) > 0) header_.end_time1 = end;
  }
}

// Needs at least one cluster, as clusters - 1 is unsigned. Three clusters of 64 with end_length 37
// and head_length 4 give 128 + 37 - 4 = 161 sectors.
uint64_t adapt_disk::stream_bytes(const adapt_recording& r) const {
  const uint32_t k = header_.sec_pre_clus;
  uint64_t sectors = uint64_t{r.clusters - 1} * k + (r.end_length ? r.end_length : k);
  return (sectors - r.head_length) * 512;
}

std::vector<uint8_t> adapt_disk::stream_of(const adapt_recording& r) const {
  const uint32_t k = header_.sec_pre_clus;
  std::vector<uint8_t> out;
  out.reserve(stream_bytes(r));
  for (uint32_t i = 0; i < r.clusters; ++i) {
    uint32_t sectors = i + 1 == r.clusters && r.end_length ? r.end_length : k;
    // The header is skipped in the first cluster only; a one-cluster recording is cut at both
    // ends.
    for (uint32_t s = i == 0 ? r.head_length : 0; s < sectors; ++s) {
      for (uint32_t b = 0; b < 512; ++b) out.push_back(data_byte(cluster_of(r, i), s, b));
    }
  }
  return out;
}

void adapt_disk::set_head(uint32_t current_cluster, uint32_t start_time1, uint32_t end_time1) {
  head_set_ = true;
  header_.current_cluster = current_cluster;
  header_.start_time1 = start_time1;
  header_.end_time1 = end_time1;
}

void adapt_disk::finish_header() {
  header_.saved_cluster = header_.index_sync_clus = header_.current_cluster;
  write_header(disks_[0], header_);
}

void adapt_disk::mount() {
  finish_header();
  // Ends the old binding before the new one is made; assignment alone would run the old destructor
  // last.
  binding_.reset();
  binding_ = std::make_unique<memory_disk_binding>(&disks_);
  set_fs_adapt(1);
  reset_core_state();
  close_all_file_records();
  fs_set_print_sink([](const char*, void*) {}, nullptr);  // start-up chatter
  bool mounted = qv_fs_mount(0, 0) == 0;
  build_all_chains();
  fs_set_print_sink(nullptr, nullptr);
  // Thrown only after the print sink is put back, so a failed mount does not leave later output
  // silenced.
  if (!mounted) throw std::runtime_error("test partition does not mount");
}

void adapt_disk::save(const std::string& path) {
  finish_header();
  save_image(disks_[0], path);
  const uint32_t k = header_.sec_pre_clus;
  // Opened after save_image has written the file, and without truncation, so the generated
  // clusters go into the finished image.
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> cluster(size_t{k} * 512);
  bool ok = true;
  for (const adapt_recording& r : lazy_) {
    for (uint32_t i = 0; i < r.clusters && ok; ++i) {
      uint32_t clus = cluster_of(r, i);
      for (uint32_t s = 0; s < k; ++s) {
        for (uint32_t b = 0; b < 512; ++b) cluster[size_t{s} * 512 + b] = data_byte(clus, s, b);
      }
      off_t at = static_cast<off_t>((header_.start_sector + header_.data_off + uint64_t{clus} * k) * 512);
      // A short write counts as a failure; it stops both loops, and the error is thrown once fd is
      // closed.
      ok = ::pwrite(fd, cluster.data(), cluster.size(), at) == static_cast<ssize_t>(cluster.size());
    }
  }
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}
