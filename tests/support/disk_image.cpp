/*
 * Creates an image file of 512-byte sectors and writes disk structures into it field by field,
 * little-endian whatever the host. Each access opens the file by path_ and closes it again, so no
 * descriptor is held between calls. Writes go through put_bytes, which keeps them inside one
 * sector of the image. The table and header writers start from a zeroed sector and replace the
 * whole of it, so changes to single fields with put_u8, put_u32 or put_u64 must come after them.
 */
#include "disk_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {
// Closes the descriptor on every way out, also when a failed read or write throws. Copying is
// barred because two objects would close the same descriptor.
class open_file {
 public:
  open_file(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~open_file() { ::close(fd_); }
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Lowest byte first: 0x01020304 with width 4 becomes 04 03 02 01.
void le_bytes(uint8_t* out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

disk_image::disk_image(std::string path, uint64_t sectors) : path_(std::move(path)), sectors_(sectors) {
  // O_TRUNC drops what an existing file held, and ftruncate then extends it, so every sector
  // starts as zeros.
  open_file f(path_, O_RDWR | O_CREAT | O_TRUNC);
  if (::ftruncate(f.fd(), static_cast<off_t>(sectors * 512)) != 0)
    throw std::runtime_error("ftruncate failed");
}

void disk_image::put_bytes(uint64_t sector, int offset, const void* bytes, size_t size) {
  // Four bytes fit at offset 508 but not at 509. The sign is tested first because offset + size is
  // unsigned.
  if (sector >= sectors_ || offset < 0 || offset + size > 512) throw std::out_of_range("outside the image");
  open_file f(path_, O_RDWR);
  if (::pwrite(f.fd(), bytes, size, static_cast<off_t>(sector * 512 + static_cast<uint64_t>(offset))) !=
      static_cast<ssize_t>(size)) {
    throw std::runtime_error("write to " + path_ + " failed");
  }
}

void disk_image::write_sector(uint64_t n, const sector_bytes& bytes) {
  put_bytes(n, 0, bytes.data(), bytes.size());
}

sector_bytes disk_image::read_sector(uint64_t n) const {
  sector_bytes bytes{};
  open_file f(path_, O_RDONLY);
  // There is no range check here: past the end pread returns fewer than 512 bytes, and that
  // throws.
  if (::pread(f.fd(), bytes.data(), bytes.size(), static_cast<off_t>(n * 512)) != 512) {
    throw std::runtime_error("read of " + path_ + " failed");
  }
  return bytes;
}

void disk_image::put_u8(uint64_t sector, int offset, uint8_t v) { put_bytes(sector, offset, &v, 1); }

void disk_image::put_u32(uint64_t sector, int offset, uint32_t v) {
  uint8_t b[4];
  le_bytes(b, v, 4);
  put_bytes(sector, offset, b, 4);
}

void disk_image::put_u64(uint64_t sector, int offset, uint64_t v) {
  uint8_t b[8];
  le_bytes(b, v, 8);
  put_bytes(sector, offset, b, 8);
}

// offset may be at most 508, as all four bytes come from one sector. The casts come before the
// shifts so that a high top byte is not shifted into the sign of an int.
uint32_t disk_image::get_u32(uint64_t sector, int offset) const {
  sector_bytes s = read_sector(sector);
  return static_cast<uint32_t>(s[offset]) | static_cast<uint32_t>(s[offset + 1]) << 8 |
         static_cast<uint32_t>(s[offset + 2]) << 16 | static_cast<uint32_t>(s[offset + 3]) << 24;
}

// Fills exactly 8 bytes: shorter text is padded with zeros, longer text is cut, and no terminator
// is added to a full one.
void disk_image::write_signature(const char* text) {
  uint8_t bytes[8] = {};
  std::memcpy(bytes, text, std::min<size_t>(std::strlen(text), sizeof bytes));
  put_bytes(0, 0, bytes, sizeof bytes);
}

void disk_image::write_partition_table(const std::array<image_partition, 4>& entries, uint32_t state,
                                       uint32_t kind, uint32_t version, uint32_t magic) {
  sector_bytes s{};
  le_bytes(&s[40], kind, 4);
  le_bytes(&s[44], version, 4);
  le_bytes(&s[48], state, 4);
  for (int i = 0; i < 4; ++i) {
    uint8_t* e = &s[image_entry_offset(i)];
    // The same sector write_header uses: a partition starting at 100 has its header in sector 134.
    le_bytes(e + 20, entries[i].start + 34, 4);  // old header sector
    le_bytes(e + 40, 1, 4);                      // in use
    le_bytes(e + 48, entries[i].start, 8);
    le_bytes(e + 56, entries[i].size, 8);
  }
  le_bytes(&s[308], magic, 4);
  write_sector(30, s);
}

// Entries here have no 64-bit start and size; the caller gives the header sector, end and use mark
// directly.
void disk_image::write_old_partition_table(const std::array<old_image_partition, 4>& entries) {
  sector_bytes s{};
  le_bytes(&s[40], 3, 4);
  le_bytes(&s[44], 1, 4);
  le_bytes(&s[48], 2, 4);
  for (int i = 0; i < 4; ++i) {
    uint8_t* e = &s[image_entry_offset(i)];
    le_bytes(e + 20, entries[i].header_sector, 4);
    le_bytes(e + 36, entries[i].end_units, 4);
    le_bytes(e + 40, entries[i].in_use, 4);
  }
  le_bytes(&s[308], 0x55AA55AA, 4);
  write_sector(30, s);
}

void disk_image::write_header(uint64_t start, const image_header& h) {
  sector_bytes s{};
  s[8] = h.cycle;
  // Pairs of byte offset and 32-bit value. Offsets not listed, such as 52 and 108, stay zero;
  // signed fields keep their bit pattern through the cast.
  const std::pair<int, uint32_t> words[] = {
      {12, h.status},
      {16, h.start_time1},
      {20, h.end_time1},
      {24, h.current_cluster},
      {28, h.start_cluster2},
      {32, h.end_cluster2},
      {36, h.start_time2},
      {40, h.end_time2},
      {44, h.sector_size},
      {48, h.sec_pre_clus},
      {56, h.rev_clus},
      {60, h.index_off},
      {64, h.temp_off},
      {68, h.dir_off},
      {72, h.data_off},
      {76, h.total_clus},
      {80, static_cast<uint32_t>(h.e_clus)},
      {84, static_cast<uint32_t>(h.type)},
      {88, h.ud_off},
      {92, h.ud_item_size},
      {96, h.ud_item_total},
      {100, h.ud_first_item},
      {104, h.ud_last_item},
      {112, h.saved_cluster},
      {116, h.index_sync_clus},
      {136, h.second_dir},
      {144, h.player_off},
      {148, h.player_size},
      {152, h.error_flag},
      {156, h.collision_off},
      {160, h.collision_count},
      {164, static_cast<uint32_t>(h.current_section)},
      {184, h.log_off},
      {188, h.log_size},
      {328, h.magic},
  };
  for (const auto& [offset, value] : words) le_bytes(&s[offset], value, 4);
  // start must equal the partition table entry's start for that entry to point at this header.
  write_sector(start + 34, s);
}
