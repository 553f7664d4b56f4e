// A drive in memory whose chosen sectors fail to read, for ever or for their
// first few reads, each failing read after an optional delay. It counts the
// reads that touch each sector, so that a test can bound them.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "drive.h"

class failing_drive : public image_drive {
 public:
  explicit failing_drive(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Sectors first .. first + count - 1 fail: every read when times is -1,
  // else only the first times reads that touch them.
  void fail(uint64_t first, uint64_t count = 1, int times = -1);
  void set_delay(std::chrono::milliseconds delay) { delay_ = delay; }

  // Reads that touched the sector, failed or not.
  int reads_of(uint64_t sector) const;
  // Reads that failed.
  int failed_reads() const;

  bool read(uint64_t sector, uint32_t count, void* buffer) override;
  uint64_t size_sectors() const override { return bytes_.size() / DRIVE_SECTOR_BYTES; }
  std::string describe() const override { return "failing test drive"; }
  drive_facts facts() const override { return {}; }

 private:
  std::vector<uint8_t> bytes_;
  std::chrono::milliseconds delay_{0};
  mutable std::mutex lock_;
  std::map<uint64_t, int> failures_left_;  // -1: for ever
  std::map<uint64_t, int> reads_;
  int failed_reads_ = 0;
};

// A drive image of count sectors, sector n filled with bytes of n's value
// mixed with the position, so that a sector read in the wrong place shows.
std::vector<uint8_t> patterned_sectors(uint64_t count);
