// The unreadable sectors of one drive, as disjoint ranges, shared by every
// reader of the drive (and kept across discoveries of the same drive).
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

struct sector_run {
  uint64_t first = 0;
  uint64_t count = 0;
  bool operator==(const sector_run& o) const { return first == o.first && count == o.count; }
};

class sector_map {
 public:
  void add(uint64_t first, uint64_t count);
  // Reads again and again succeeded: the sector is no longer unreadable.
  void remove(uint64_t sector);
  // The ranges that overlap first .. first + count - 1, in order, clipped.
  std::vector<sector_run> within(uint64_t first, uint64_t count) const;
  bool contains(uint64_t sector) const;
  uint64_t sectors() const;  // unreadable sectors in all

 private:
  mutable std::mutex lock_;
  std::map<uint64_t, uint64_t> ends_;  // first sector -> one past the last
};
