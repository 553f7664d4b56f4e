/*
 * Serves reads from a byte vector and makes chosen sectors fail, keeping failure budgets and read
 * counts in maps under one mutex. read() settles the outcome under the lock but sleeps and copies
 * outside it, so a slow failure does not hold up other threads.
 */
#include "failing_drive.h"

#include <cerrno>
#include <cstring>
#include <thread>

void failing_drive::fail(uint64_t first, uint64_t count, int times) {
  std::lock_guard<std::mutex> hold(lock_);
  // A later call replaces what is left of an earlier budget for the same sector.
  for (uint64_t s = first; s < first + count; ++s) failures_left_[s] = times;
}

int failing_drive::reads_of(uint64_t sector) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = reads_.find(sector);
  return it == reads_.end() ? 0 : it->second;
}

int failing_drive::failed_reads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return failed_reads_;
}

bool failing_drive::read(uint64_t sector, uint32_t count, void* buffer) {
  if (!sectors_in_range(sector, count, size_sectors())) {
    errno = ENXIO;
    return false;
  }
  bool fails = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The loop goes on past a bad sector so that each one touched is counted. A request over two
    // bad sectors uses up one failure of each, yet adds one to failed_reads_.
    for (uint64_t s = sector; s < sector + count; ++s) {
      ++reads_[s];
      auto it = failures_left_.find(s);
      if (it == failures_left_.end() || it->second == 0) continue;
      fails = true;
      // A budget of 2 goes 2, 1, 0 and the third read succeeds; -1 is never counted down.
      if (it->second > 0) --it->second;
    }
    if (fails) ++failed_reads_;
  }
  if (fails) {
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    std::memset(buffer, 0xEE, static_cast<size_t>(count) * DRIVE_SECTOR_BYTES);  // what a failed read leaves
    errno = EIO;
    return false;
  }
  std::memcpy(buffer, bytes_.data() + sector * DRIVE_SECTOR_BYTES,
              static_cast<size_t>(count) * DRIVE_SECTOR_BYTES);
  return true;
}

std::vector<uint8_t> patterned_sectors(uint64_t count) {
  std::vector<uint8_t> bytes(count * DRIVE_SECTOR_BYTES);
  // Byte 3 of sector 2 is 2 * 7 + 3 + 1 = 18; larger sums wrap at 256.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>((i / DRIVE_SECTOR_BYTES) * 7 + i % DRIVE_SECTOR_BYTES + 1);
  return bytes;
}
