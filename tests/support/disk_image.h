// Tiny ZIZO disk images as sparse files, written byte by byte from the
// on-disk tables (independently of the core's own writers). Later helpers
// build on write_sector / put_* for their own areas.
#pragma once
#include <array>
#include <cstdint>
#include <string>

using sector_bytes = std::array<uint8_t, 512>;

// One partition table entry in the current form (start and size).
struct image_partition {
  uint64_t start = 0;
  uint64_t size = 0;  // 0 = no partition
};

// One entry in the old form: header sector and end in 4096-sector units.
struct old_image_partition {
  uint32_t header_sector = 0;  // absolute, start + 34
  uint32_t end_units = 0;      // end of the last partition / 4096
  uint32_t in_use = 0;
};

// Fields of a partition header, with the values a format writes.
struct image_header {
  uint8_t cycle = 0;
  uint32_t status = 0x55;
  uint32_t start_time1 = 0, end_time1 = 0;
  uint32_t current_cluster = 0;
  uint32_t start_cluster2 = 0, end_cluster2 = 0;
  uint32_t start_time2 = 0, end_time2 = 0;
  uint32_t sector_size = 512;
  uint32_t sec_pre_clus = 16;
  uint32_t rev_clus = 8;
  uint32_t index_off = 320;
  uint32_t temp_off = 34;
  uint32_t dir_off = 187;
  uint32_t data_off = 336;
  uint32_t total_clus = 64;
  int32_t e_clus = 0;
  int32_t type = 0;
  uint32_t ud_off = 0, ud_item_size = 16, ud_item_total = 0x80000;
  uint32_t ud_first_item = 1, ud_last_item = 1;
  uint32_t saved_cluster = 0, index_sync_clus = 0;
  uint32_t second_dir = 0;
  uint32_t player_off = 0, player_size = 0;
  uint32_t error_flag = 0;
  uint32_t collision_off = 38;
  uint32_t collision_count = 0;
  int32_t current_section = 0;
  uint32_t log_off = 0, log_size = 0;
  uint32_t magic = 0x55AA55AA;
};

class disk_image {
 public:
  // Creates (or truncates) a sparse file of the given number of sectors.
  disk_image(std::string path, uint64_t sectors);
  const std::string& path() const { return path_; }
  uint64_t sectors() const { return sectors_; }

  void write_sector(uint64_t n, const sector_bytes& bytes);
  sector_bytes read_sector(uint64_t n) const;
  void put_bytes(uint64_t sector, int offset, const void* bytes, size_t size);
  void put_u8(uint64_t sector, int offset, uint8_t v);
  void put_u32(uint64_t sector, int offset, uint32_t v);
  void put_u64(uint64_t sector, int offset, uint64_t v);
  uint32_t get_u32(uint64_t sector, int offset) const;

  // Sector 0: the given text (8 bytes are written: the text padded with zeros).
  void write_signature(const char* text = "ZIZO4.1");
  // Sector 30 in the current form; state 2 needs no signature, 3 does.
  void write_partition_table(const std::array<image_partition, 4>& entries, uint32_t state = 2,
                             uint32_t kind = 3, uint32_t version = 1, uint32_t magic = 0x55AA55AA);
  // Sector 30 in the old form (sizes 0, positions in the 32-bit words).
  void write_old_partition_table(const std::array<old_image_partition, 4>& entries);
  // The header sector at start + 34.
  void write_header(uint64_t start, const image_header& header);

 private:
  std::string path_;
  uint64_t sectors_;
};

// Byte offset of entry i in the partition table sector.
constexpr int image_entry_offset(int i) { return 52 + 64 * i; }
