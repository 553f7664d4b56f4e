// Both copies of a partition's directory area, read a chunk of sectors at a
// time for the recover scan: the whole area with read-ahead, or one part of
// it by a worker thread of a split scan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "volume/read_ahead.h"

struct pdp_t;

// Where the drive has a file behind the next chunk, that chunk is read on a
// helper thread while the scan works through the loaded one; elsewhere, and
// when that read fails, it is read in line, sector by sector where need be.
class dir_area_reader {
 public:
  static constexpr uint32_t CHUNK = 1024;  // sectors
  dir_area_reader(const pdp_t* pdp, int copies);
  // Loads the count sectors from the area's sector `sector` on and starts
  // reading the next_count that follow them.
  void load(uint64_t sector, uint32_t count, uint32_t next_count);
  // The 512 bytes of a loaded sector (the area's sector number) of a copy
  // (0 first, 1 second); nullptr when it could not be read.
  const uint8_t* sector(int copy, uint64_t s) const;

 private:
  void read_in_line(int c, uint32_t count);
  void take_cached(int c, uint32_t count, bool all_read = true);
  void start_next(uint64_t sector, uint32_t count);

  uint32_t dev_;
  int copies_;
  uint64_t first_[2];
  std::vector<uint8_t> data_[2][2];  // [copy][buffer]: the loaded chunk and the next
  std::vector<uint8_t> ok_[2];
  int now_ = 1;  // the buffer of the loaded chunk
  uint64_t base_ = 0;
  bool in_ahead_[2] = {false, false};
  bool pending_ = false;
  read_ahead ahead_;  // last: its thread ends before the buffers go
};

// Where both copies of the directory area lie whole and unchanged in an
// open file, so that the parts of a split scan can read them themselves.
struct direct_area {
  int fd[2] = {-1, -1};
  uint64_t offset[2] = {0, 0};  // byte offset of the copy's first sector
};
// end: the clusters the scan reads end there.
bool find_direct_area(const pdp_t* pdp, int copies, uint32_t end, direct_area* out);

// The reader of one part of a split scan: pread of whole chunks and what
// the cache holds (only looked up: the core's lock is held meanwhile, so
// nothing changes it). A read that fails or comes out short fails the
// part; the scan is then made in one piece, which reads sector by sector
// and reports what fails.
class part_reader {
 public:
  // Small: each part has a reader of its own, and the reads cost little.
  static constexpr uint32_t CHUNK = 128;
  part_reader(const pdp_t* pdp, int copies, const direct_area& area);
  void load(uint64_t sector, uint32_t count, uint32_t next_count);
  const uint8_t* sector(int copy, uint64_t s) const;
  bool failed() const { return failed_; }

 private:
  uint32_t dev_;
  int copies_;
  direct_area area_;
  uint64_t first_[2];
  std::vector<uint8_t> data_[2];
  uint64_t base_ = 0;
  bool failed_ = false;
};
