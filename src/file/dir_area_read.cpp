#include "file/dir_area_read.h"

#include <unistd.h>

#include <cstring>

#include "file/dir_item_layout.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/pdp.h"

// Buffers hold CHUNK sectors, so no load() may ask for more.
dir_area_reader::dir_area_reader(const pdp_t* pdp, int copies)
    : dev_(pdp->dev),
      copies_(copies),
      first_{pdp->start_sector + pdp->dir_off, pdp->start_sector + pdp->second_dir} {
  for (int c = 0; c < copies_; ++c) {
    for (std::vector<uint8_t>& b : data_[c]) b.resize(CHUNK * SECTOR_BYTES);
    ok_[c].resize(CHUNK);
  }
}

void dir_area_reader::load(uint64_t sector, uint32_t count, uint32_t next_count) {
  const bool ahead = pending_ && ahead_.wait();
  pending_ = false;
  now_ = 1 - now_;
  base_ = sector;
  for (int c = 0; c < copies_; ++c) {
    if (ahead && in_ahead_[c]) {
      take_cached(c, count);
    } else {
      read_in_line(c, count);
    }
  }
  if (next_count > 0) start_next(sector + count, next_count);
}

const uint8_t* dir_area_reader::sector(int copy, uint64_t s) const {
  // s must lie in the loaded chunk; nothing checks it here.
  return ok_[copy][s - base_] ? data_[copy][now_].data() + (s - base_) * SECTOR_BYTES : nullptr;
}

// A sector that cannot be read is marked, the others still count.
void dir_area_reader::read_in_line(int c, uint32_t count) {
  const uint64_t at = first_[c] + base_;
  uint8_t* buf = data_[c][now_].data();
  const bool whole = read_sectors(dev_, static_cast<uint16_t>(count), at, buf) == CORE_OK;
  for (uint32_t i = 0; i < count; ++i) {
    ok_[c][i] = whole || read_sectors(dev_, 1, at + i, buf + i * SECTOR_BYTES) == CORE_OK;
  }
  take_cached(c, count, false);
}

// What the cache holds is what every accessor sees.
void dir_area_reader::take_cached(int c, uint32_t count, bool all_read) {
  const uint64_t at = first_[c] + base_;
  uint8_t* buf = data_[c][now_].data();
  for (uint32_t i = 0; i < count; ++i) {
    if (all_read) ok_[c][i] = true;
    if (const uint8_t* cached = peek_block(dev_, at + i)) {
      std::memcpy(buf + i * SECTOR_BYTES, cached, SECTOR_BYTES);
      ok_[c][i] = true;
    }
  }
}

void dir_area_reader::start_next(uint64_t sector, uint32_t count) {
  std::vector<file_range> ranges;
  for (int c = 0; c < copies_; ++c) {
    int fd = -1;
    uint64_t offset = 0;
    in_ahead_[c] = qv_direct_source(dev_, count, first_[c] + sector, &fd, &offset) == 0;
    if (in_ahead_[c]) ranges.push_back({fd, offset, size_t{count} * SECTOR_BYTES, data_[c][1 - now_].data()});
  }
  if (ranges.empty()) return;
  ahead_.start(std::move(ranges));
  pending_ = true;
}

bool find_direct_area(const pdp_t* p, int copies, uint32_t end, direct_area* out) {
  const uint64_t dir_sectors = uint64_t{end} / dir_item_layout::ITEMS_PER_SECTOR + 1;
  const uint64_t first[2] = {p->start_sector + p->dir_off, p->start_sector + p->second_dir};
  for (int c = 0; c < copies; ++c) {
    if (dir_sectors > UINT32_MAX || qv_direct_source(p->dev, static_cast<uint32_t>(dir_sectors), first[c],
                                                     &out->fd[c], &out->offset[c]) != 0)
      return false;
  }
  return true;
}

part_reader::part_reader(const pdp_t* p, int copies, const direct_area& area)
    : dev_(p->dev),
      copies_(copies),
      area_(area),
      first_{p->start_sector + p->dir_off, p->start_sector + p->second_dir} {
  for (int c = 0; c < copies_; ++c) data_[c].resize(CHUNK * SECTOR_BYTES);
}

void part_reader::load(uint64_t sector, uint32_t count, uint32_t) {
  base_ = sector;
  for (int c = 0; c < copies_; ++c) {
    uint8_t* buf = data_[c].data();
    const size_t bytes = size_t{count} * SECTOR_BYTES;
    // pread carries its own offset, so parts can share a descriptor without moving a common file
    // position.
    if (::pread(area_.fd[c], buf, bytes, static_cast<off_t>(area_.offset[c] + sector * SECTOR_BYTES)) !=
        static_cast<ssize_t>(bytes))
      failed_ = true;
    for (uint32_t i = 0; i < count; ++i) {
      if (const uint8_t* cached = peek_block(dev_, first_[c] + sector + i))
        std::memcpy(buf + i * SECTOR_BYTES, cached, SECTOR_BYTES);
    }
  }
}

// Never nullptr, even after a failed read; failed() tells whether the bytes count.
const uint8_t* part_reader::sector(int copy, uint64_t s) const {
  return data_[copy].data() + (s - base_) * SECTOR_BYTES;
}
