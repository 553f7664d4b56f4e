// Read-only mode for evidence disks: writes land in memory, one sector at
// a time, and later reads of those sectors return them.
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "drive.h"

namespace {
using sector_bytes = std::array<uint8_t, DRIVE_SECTOR_BYTES>;

// A read fills the buffer from the drive below first, then copies the written sectors over it, so
// memory wins wherever both hold a sector. write() stores into written_ alone, and nothing is ever
// erased from it, so written sectors last as long as this object.
class memory_overlay final : public drive {
 public:
  explicit memory_overlay(std::unique_ptr<drive> below) : below_(std::move(below)) {}

  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    uint32_t bad = 0;
    if (!salvage(sector, count, buffer, &bad)) return false;
    if (bad == 0) return true;
    errno = EIO;
    return false;
  }

  // Sectors the drive cannot read are still readable once written here.
  bool salvage(uint64_t sector, uint32_t count, void* buffer, uint32_t* unreadable) override {
    if (!below_->salvage(sector, count, buffer, unreadable)) return false;
    const uint32_t below_bad = *unreadable;
    std::lock_guard<std::mutex> hold(lock_);
    if (written_.empty()) return true;
    auto* out = static_cast<uint8_t*>(buffer);
    // n - sector is the place within the request: for sector 100 and n 103 the copy goes to byte 3
    // * 512 = 1536.
    for_each_written(sector, count, [&](uint64_t n, const sector_bytes& bytes) {
      std::memcpy(out + (n - sector) * DRIVE_SECTOR_BYTES, bytes.data(), DRIVE_SECTOR_BYTES);
    });
    if (below_bad == 0) return true;
    // Memory may have covered sectors the drive could not read, so the count is worked out again
    // from the runs: a run of 4 bad sectors with 1 of them written leaves 3.
    std::vector<sector_run> bad = below_->unreadable(sector, count);
    if (bad.empty()) bad.push_back({sector, count});  // a drive without a map fails whole reads
    *unreadable = static_cast<uint32_t>(unwritten_sectors(bad));
    return true;
  }

  std::vector<sector_run> unreadable(uint64_t sector, uint64_t count) const override {
    std::vector<sector_run> below = below_->unreadable(sector, count);
    std::lock_guard<std::mutex> hold(lock_);
    if (below.empty() || written_.empty()) return below;
    std::vector<sector_run> left;
    // Cuts the written sectors out of the run, with start as the first sector not yet reported.
    // The run 10..14 with 12 written gives {10, 2}, then {13, 2}.
    for (const sector_run& r : below) {
      uint64_t start = r.first;
      for (uint64_t s = r.first; s < r.first + r.count; ++s) {
        if (!written_.count(s)) continue;
        if (start < s) left.push_back({start, s - start});
        start = s + 1;
      }
      if (start < r.first + r.count) left.push_back({start, r.first + r.count - start});
    }
    return left;
  }

  bool write(uint64_t sector, uint32_t count, const void* buffer) override {
    // The drive below never sees the write, so the range has to be checked here.
    if (!sectors_in_range(sector, count, below_->size_sectors())) {
      errno = ENXIO;
      return false;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::lock_guard<std::mutex> hold(lock_);
    try {
      for (uint32_t i = 0; i < count; ++i) {
        // operator[] makes the entry on a sector's first write and finds it again later, so a
        // rewrite replaces the old bytes.
        std::memcpy(written_[sector + i].data(), in + static_cast<size_t>(i) * DRIVE_SECTOR_BYTES,
                    DRIVE_SECTOR_BYTES);
      }
    } catch (const std::bad_alloc&) {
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
      // Walks whichever is smaller, the map or the range. Testing n >= sector first keeps the
      // unsigned n - sector from wrapping.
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

  // Goes past this layer, so reads through the result do not show what written_ holds.
  drive& stored() override { return below_->stored(); }
  std::string describe() const override { return below_->describe() + ", writes kept in memory"; }
  drive_facts facts() const override {
    drive_facts f = below_->facts();
    f.read_only = true;
    f.writes_in_memory = true;
    return f;
  }

 private:
  // Each sector of the range that is written here, lock held.
  template <typename F>
  void for_each_written(uint64_t sector, uint64_t count, F f) const {
    // Walking the map visits sectors in no set order, while the lookups go upwards, so f must not
    // depend on the order.
    if (written_.size() < count) {
      for (const auto& [n, bytes] : written_)
        if (n >= sector && n - sector < count) f(n, bytes);
    } else {
      for (uint64_t i = 0; i < count; ++i) {
        auto it = written_.find(sector + i);
        if (it != written_.end()) f(it->first, it->second);
      }
    }
  }

  // Sectors of the runs not written here, lock held.
  uint64_t unwritten_sectors(const std::vector<sector_run>& runs) const {
    uint64_t n = 0;
    for (const sector_run& r : runs) {
      // Counts the whole run, then takes one off for each written sector in it.
      n += r.count;
      for_each_written(r.first, r.count, [&](uint64_t, const sector_bytes&) { --n; });
    }
    return n;
  }

  std::unique_ptr<drive> below_;
  // Guards written_; mutable so that the const methods can take it.
  mutable std::mutex lock_;
  std::unordered_map<uint64_t, sector_bytes> written_;
};
}  // namespace

std::unique_ptr<drive> with_memory_overlay(std::unique_ptr<drive> below) {
  return std::make_unique<memory_overlay>(std::move(below));
}
