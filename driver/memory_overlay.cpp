// Read-only mode for evidence disks: writes land in memory, one sector at
// a time, and later reads of those sectors return them.
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "drive.h"

namespace {
using sector_bytes = std::array<uint8_t, DRIVE_SECTOR_BYTES>;

class memory_overlay final : public drive {
 public:
  explicit memory_overlay(std::unique_ptr<drive> below) : below_(std::move(below)) {}

  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    // The drive below fills the whole buffer first, then the sectors held here are copied over it.
    // For sectors 10 to 13 with only 11 written, 10, 12 and 13 keep the bytes from below.
    const bool below_ok = below_->read(sector, count, buffer);
    // Kept so that a failure is reported with the errno of the drive below, whatever runs in
    // between.
    const int below_error = errno;
    std::lock_guard<std::mutex> hold(lock_);
    if (below_ok && written_.empty()) return true;
    auto* out = static_cast<uint8_t*>(buffer);
    bool all_written = true;
    for (uint32_t i = 0; i < count; ++i) {
      auto it = written_.find(sector + i);
      if (it == written_.end()) {
        all_written = false;
        continue;
      }
      std::memcpy(out + static_cast<size_t>(i) * DRIVE_SECTOR_BYTES, it->second.data(), DRIVE_SECTOR_BYTES);
    }
    // Sectors the drive cannot read are still readable once written here.
    if (below_ok || all_written) return true;
    errno = below_error;
    return false;
  }

  bool write(uint64_t sector, uint32_t count, const void* buffer) override {
    // The write does not reach the drive below, so the range check has to be made here.
    if (!sectors_in_range(sector, count, below_->size_sectors())) {
      errno = ENXIO;
      return false;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::lock_guard<std::mutex> hold(lock_);
    try {
      for (uint32_t i = 0; i < count; ++i) {
        // operator[] adds the sector on its first write; a later write replaces all its bytes.
        std::memcpy(written_[sector + i].data(), in + static_cast<size_t>(i) * DRIVE_SECTOR_BYTES,
                    DRIVE_SECTOR_BYTES);
      }
    } catch (const std::bad_alloc&) {
      // Reported through errno like other drive errors; sectors stored before the failure stay in
      // the map.
      errno = ENOMEM;
      return false;
    }
    return true;
  }

  uint64_t size_sectors() const override { return below_->size_sectors(); }

  // Only sectors never written here come straight from the drive below.
  bool direct_source(uint64_t sector, uint32_t count, int* fd, uint64_t* offset) const override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Goes through the shorter side: with 3 written sectors and count 256 it compares at most 3
      // keys, with 5000 it does at most 256 lookups.
      if (written_.size() < count) {
        for (const auto& [n, bytes] : written_)
          if (n >= sector && n - sector < count) return false;
      } else {
        for (uint32_t i = 0; i < count; ++i)
          if (written_.count(sector + i)) return false;
      }
    }
    return below_->direct_source(sector, count, fd, offset);
  }

  std::string describe() const override { return below_->describe() + ", writes kept in memory"; }
  drive_facts facts() const override {
    drive_facts f = below_->facts();
    // Set whatever the drive below says, since write here changes only memory.
    f.read_only = true;
    f.writes_in_memory = true;
    return f;
  }

 private:
  std::unique_ptr<drive> below_;
  mutable std::mutex lock_;
  // Keyed by absolute sector number; entries last as long as the overlay.
  std::unordered_map<uint64_t, sector_bytes> written_;
};
}  // namespace

std::unique_ptr<drive> with_memory_overlay(std::unique_ptr<drive> below) {
  return std::make_unique<memory_overlay>(std::move(below));
}
