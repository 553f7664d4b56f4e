// The read policy: one read for the whole request while the drive is
// healthy; where a read fails, the failing sectors are found by reading
// sector by sector in from both edges (ddrescue's trimming), each is read
// again a bounded number of times once every other sector is done, and what
// stays unreadable is mapped and never read again.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "drive.h"

namespace {
using clock_type = std::chrono::steady_clock;

// The largest single read: one bad sector costs single-sector reads of its
// piece only.
constexpr uint32_t PIECE_SECTORS = 2048;

enum class sector_state : uint8_t { unread, good, bad };

// One salvaging read of count sectors from first into out.
class salvage_pass {
 public:
  salvage_pass(drive& below, const read_policy& policy, sector_map& map, uint64_t first, uint32_t count,
               uint8_t* out)
      : below_(below),
        map_(map),
        first_(first),
        count_(count),
        out_(out),
        touches_limit_(std::max(policy.retries + 1, 2)),
        area_budget_(std::chrono::milliseconds(policy.area_budget_ms)),
        state_(count, sector_state::unread),
        touches_(count, 0) {}

  uint32_t run() {
    // Known bad sectors are never read again; an image may know some
    // without reading (a chunk that failed its checksum).
    for (const sector_run& r : below_.unreadable(first_, count_)) map_.add(r.first, r.count);
    for (const sector_run& r : map_.within(first_, count_)) {
      for (uint64_t s = r.first; s < r.first + r.count; ++s) {
        state_[s - first_] = sector_state::bad;
        touches_[s - first_] = touches_limit_;
      }
    }
    for_each_unread_run(0, count_, [&](uint32_t a, uint32_t b) { copy(a, b); });
    for (const area& a : areas_) locate(a);
    // Areas put off because their failures took too long: read to the end.
    for (const area& a : put_off_) scrape(a.begin, a.end, false);
    retry_bad_sectors();
    uint32_t bad = 0;
    for (uint32_t i = 0; i < count_; ++i) {
      if (state_[i] != sector_state::bad) continue;
      std::memset(out_ + static_cast<size_t>(i) * DRIVE_SECTOR_BYTES, 0, DRIVE_SECTOR_BYTES);
      map_.add(first_ + i, 1);
      ++bad;
    }
    if (bad) errno = EIO;
    return bad;
  }

 private:
  struct area {
    uint32_t begin, end;  // request indexes
  };

  template <typename F>
  void for_each_unread_run(uint32_t a, uint32_t b, F f) {
    while (a < b) {
      while (a < b && state_[a] != sector_state::unread) ++a;
      uint32_t e = a;
      while (e < b && state_[e] == sector_state::unread) ++e;
      if (a < e) f(a, e);
      a = e;
    }
  }

  bool read_range(uint32_t a, uint32_t b) {
    return below_.read(first_ + a, b - a, out_ + static_cast<size_t>(a) * DRIVE_SECTOR_BYTES);
  }

  // The first pass, in pieces: a piece that fails becomes an area to locate
  // its failing sectors in.
  void copy(uint32_t a, uint32_t b) {
    for (uint32_t p = a; p < b; p += PIECE_SECTORS) {
      const uint32_t e = std::min(b, p + PIECE_SECTORS);
      if (read_range(p, e)) {
        mark(p, e, sector_state::good);
      } else if (e - p == 1) {
        failed_alone(p, clock_type::duration::zero());
      } else if (!learnt_from_image(p, e)) {
        touch(p, e);
        areas_.push_back({p, e});
      }
    }
  }

  // An image that learnt its bad ranges in the failed read: take them, and
  // read what is left of the run again.
  bool learnt_from_image(uint32_t a, uint32_t b) {
    const std::vector<sector_run> known = below_.unreadable(first_ + a, b - a);
    if (known.empty()) return false;
    touch(a, b);
    for (const sector_run& r : known) {
      map_.add(r.first, r.count);
      for (uint64_t s = r.first; s < r.first + r.count; ++s) {
        state_[s - first_] = sector_state::bad;
        touches_[s - first_] = touches_limit_;
      }
    }
    for_each_unread_run(a, b, [&](uint32_t x, uint32_t y) {
      if (read_range(x, y)) {
        mark(x, y, sector_state::good);
      } else {
        touch(x, y);
        areas_.push_back({x, y});
      }
    });
    return true;
  }

  // Sector by sector in from the leading edge to the first failure, from the
  // trailing edge back to the last, then everything between.
  void locate(const area& a) {
    uint32_t lead = a.begin;
    while (lead < a.end && (state_[lead] != sector_state::unread || read_alone(lead))) ++lead;
    if (lead == a.end) return;
    uint32_t trail = a.end - 1;
    while (trail > lead && (state_[trail] != sector_state::unread || read_alone(trail))) --trail;
    spent_ = clock_type::duration::zero();
    scrape(lead + 1, trail, true);
  }

  void scrape(uint32_t a, uint32_t b, bool budgeted) {
    for (uint32_t i = a; i < b; ++i) {
      if (state_[i] != sector_state::unread) continue;
      if (budgeted && spent_ > area_budget_) {
        put_off_.push_back({i, b});
        return;
      }
      read_alone(i);
    }
  }

  bool read_alone(uint32_t i) {
    const auto start = clock_type::now();
    if (read_range(i, i + 1)) {
      state_[i] = sector_state::good;
      return true;
    }
    failed_alone(i, clock_type::now() - start);
    return false;
  }

  void failed_alone(uint32_t i, clock_type::duration took) {
    state_[i] = sector_state::bad;
    ++touches_[i];
    spent_ += took;
  }

  // Once every other sector is done: each failing sector again, up to the
  // number of reads the policy allows it.
  void retry_bad_sectors() {
    for (uint32_t i = 0; i < count_; ++i) {
      while (state_[i] == sector_state::bad && touches_[i] < touches_limit_) {
        ++touches_[i];
        if (read_range(i, i + 1)) state_[i] = sector_state::good;
      }
    }
  }

  void mark(uint32_t a, uint32_t b, sector_state s) { std::fill(state_.begin() + a, state_.begin() + b, s); }
  void touch(uint32_t a, uint32_t b) {
    for (uint32_t i = a; i < b; ++i) ++touches_[i];
  }

  drive& below_;
  sector_map& map_;
  uint64_t first_;
  uint32_t count_;
  uint8_t* out_;
  int touches_limit_;  // reads that may fail over one sector
  clock_type::duration area_budget_;
  clock_type::duration spent_{};  // failing reads of the area being scraped
  std::vector<sector_state> state_;
  std::vector<int> touches_;  // failed reads over each sector
  std::vector<area> areas_;
  std::vector<area> put_off_;
};

class salvaging_drive final : public drive {
 public:
  salvaging_drive(std::unique_ptr<drive> below, const read_policy& policy, std::shared_ptr<sector_map> map)
      : below_(std::move(below)), policy_(policy), map_(std::move(map)) {}

  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    uint32_t bad = 0;
    if (!salvage(sector, count, buffer, &bad)) return false;
    if (bad == 0) return true;
    errno = EIO;
    return false;
  }

  bool salvage(uint64_t sector, uint32_t count, void* buffer, uint32_t* unreadable) override {
    if (!sectors_in_range(sector, count, below_->size_sectors())) {
      errno = ENXIO;
      return false;
    }
    *unreadable =
        count == 0
            ? 0
            : salvage_pass(*below_, policy_, *map_, sector, count, static_cast<uint8_t*>(buffer)).run();
    return true;
  }

  // A sector written anew reads again (a disk remaps it on writing).
  bool write(uint64_t sector, uint32_t count, const void* buffer) override {
    if (!below_->write(sector, count, buffer)) return false;
    for (const sector_run& r : map_->within(sector, count)) {
      for (uint64_t s = r.first; s < r.first + r.count; ++s) map_->remove(s);
    }
    return true;
  }

  std::vector<sector_run> unreadable(uint64_t sector, uint64_t count) const override {
    return map_->within(sector, count);
  }

  uint64_t size_sectors() const override { return below_->size_sectors(); }
  std::string describe() const override { return below_->describe(); }
  drive_facts facts() const override { return below_->facts(); }

  // Straight from the file only where nothing is known to be unreadable.
  bool direct_source(uint64_t sector, uint32_t count, int* fd, uint64_t* offset) const override {
    if (!map_->within(sector, count).empty()) return false;
    return below_->direct_source(sector, count, fd, offset);
  }

 private:
  std::unique_ptr<drive> below_;
  read_policy policy_;
  std::shared_ptr<sector_map> map_;
};
}  // namespace

bool drive::salvage(uint64_t sector, uint32_t count, void* buffer, uint32_t* unreadable) {
  *unreadable = 0;
  if (read(sector, count, buffer)) return true;
  if (errno == ENXIO) return false;
  std::memset(buffer, 0, static_cast<size_t>(count) * DRIVE_SECTOR_BYTES);
  *unreadable = count;
  errno = EIO;
  return true;
}

std::unique_ptr<drive> with_read_policy(std::unique_ptr<drive> below, const read_policy& policy,
                                        std::shared_ptr<sector_map> map) {
  return std::make_unique<salvaging_drive>(std::move(below), policy, std::move(map));
}
