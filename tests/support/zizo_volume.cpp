/*
 * Builds the contents of a test disk one structure at a time. formatted_header derives a partition
 * record from the format layout, and the header, collision and directory writers take their
 * positions from such a record, so one partition needs the same record throughout. The label
 * stands apart at fixed sectors. save_image copies to a file just the sectors present in the
 * sparse disk.
 */
#include "zizo_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "common/le.h"
#include "file/dir_item_layout.h"
#include "qv_host.h"
#include "volume/partition_header_layout.h"
#include "volume/partition_table_layout.h"

namespace ph = partition_header;
namespace pt = partition_table;
namespace pe = partition_entry;

void write_disk_label(sparse_disk& disk, const std::vector<volume_entry>& entries) {
  std::memcpy(disk.sector(0), signature_sector::TEXT_VALUE, signature_sector::TEXT_SIZE);
  uint8_t* t = disk.sector(30);
  put_u32(t, pt::KIND, pt::KIND_VALUE);
  put_u32(t, pt::VERSION, pt::VERSION_VALUE);
  put_u32(t, pt::STATE, pt::STATE_VALID_WITH_SIGNATURE);
  put_u32(t, pt::MAGIC, pt::MAGIC_VALUE);
  // Entries past the fourth are dropped, and slots without an entry keep what the sector already
  // held.
  for (size_t i = 0; i < entries.size() && i < 4; ++i) {
    const int e = pt::entry_offset(static_cast<int>(i));
    put_u32(t, e + pe::OLD_HEADER_SECTOR, pe::OLD_HEADER_OFFSET);
    put_u32(t, e + pe::IN_USE, 1);
    put_u64(t, e + pe::START, entries[i].start);
    put_u64(t, e + pe::SIZE, entries[i].size);
  }
}

pdp_t formatted_header(uint64_t start, uint64_t size, uint32_t k, uint32_t dev) {
  format_layout layout{};
  // Throws rather than returning an empty record, so a size that cannot be laid out stops the test
  // at once.
  if (!compute_format_layout(size, k, &layout)) throw std::invalid_argument("bad test layout");
  pdp_t p{};
  p.status = ph::STATUS_CLOSED;
  p.sector_size = 512;
  p.sec_pre_clus = k;
  p.rev_clus = layout.rev_clus;
  p.index_off = layout.index_off;
  p.temp_off = ph::HEADER_SECTOR;
  p.dir_off = layout.dir_off;
  p.data_off = layout.data_off;
  p.total_clus = layout.total_clus;
  p.second_dir = layout.second_dir;
  p.dev = dev;
  p.collision_off = 38;
  // The ring starts with the data area, inside the reserved clusters. 0x80000 items of 16 bytes
  // take 16384 sectors; equal first and last numbers mean an empty ring.
  p.ud_off = layout.data_off;
  p.ud_item_size = 16;
  p.ud_item_total = 0x80000;
  p.ud_first_item = 1;
  p.ud_last_item = 1;
  p.player_off = layout.player_off;
  p.player_size = layout.player_size;
  p.log_off = layout.log_off;
  p.log_size = layout.log_size;
  p.start_sector = start;
  return p;
}

void write_header(sparse_disk& disk, const pdp_t& header) {
  uint8_t* s = disk.sector(header.start_sector + ph::HEADER_SECTOR);
  pdp_to_header(&header, s);
  // Set after the record is encoded, so the magic stands whatever pdp_to_header put there.
  put_u32(s, ph::MAGIC, ph::MAGIC_VALUE);
}

void write_collisions(sparse_disk& disk, const pdp_t& header, const std::vector<uint32_t>& list) {
  const uint32_t off = header.collision_off != 0 ? header.collision_off : header.temp_off + 4;
  uint8_t* s = disk.sector(header.start_sector + off);
  // 128 numbers of four bytes fill the sector; a shorter list leaves the rest of it unchanged.
  for (size_t i = 0; i < list.size() && i < 128; ++i) put_u32(s, static_cast<int>(4 * i), list[i]);
}

void write_dir_item(sparse_disk& disk, const pdp_t& header, uint32_t clus, const dir_item_t& item) {
  // A sector holds 16 items of 32 bytes, so cluster 37 is in the third directory sector at byte
  // 160.
  uint8_t* s = disk.sector(header.start_sector + header.dir_off + clus / 16);
  dir_item_encode(&item, s + (clus % 16) * 32);
}

dir_item_t single_cluster_item(uint32_t clus, uint32_t start_time, uint32_t end_time, uint32_t channel) {
  dir_item_t item{};
  item.item_type = dir_item_layout::TYPE_FIRST;
  // Just the low four channel bits are stored, so this suits channels 0 to 15.
  item.item_attr = static_cast<uint8_t>(channel & 0xF) | (2 << 4);
  item.start_time = start_time;
  item.end_time = end_time;
  item.down_cluster_no = 0;
  item.first_cluster_no = clus;
  item.up_cluster_no = 0;
  return item;
}

void save_image(const sparse_disk& disk, const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // Setting the full length first makes the sectors that are not written read as zeros.
  bool ok = ::ftruncate(fd, static_cast<off_t>(disk.capacity * 512)) == 0;
  for (const auto& [n, data] : disk.sectors) {
    // After one failure no further sector is written; a short write counts as a failure too.
    ok = ok && ::pwrite(fd, data.data(), 512, static_cast<off_t>(n * 512)) == 512;
  }
  ::close(fd);
  // Checked after the close, so the descriptor is released before the exception leaves.
  if (!ok) throw std::runtime_error("cannot write " + path);
}
