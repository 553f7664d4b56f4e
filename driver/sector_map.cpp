/*
 * Keeps runs as half-open ranges in ends_, keyed by first sector, with the end excluded. add()
 * merges runs that overlap or touch, so stored runs stay apart. The lookups rely on that: only the
 * last run starting at or before a sector can contain it.
 */
#include "sector_map.h"

#include <algorithm>
#include <iterator>

void sector_map::add(uint64_t first, uint64_t count) {
  if (count == 0) return;
  uint64_t end = first + count;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = ends_.upper_bound(first);
  // The >= also joins a run that ends right at first: 10 -> 15 plus add(15, 5) becomes 10 -> 20.
  if (it != ends_.begin() && std::prev(it)->second >= first) --it;
  while (it != ends_.end() && it->first <= end) {
    first = std::min(first, it->first);
    end = std::max(end, it->second);
    it = ends_.erase(it);
  }
  ends_[first] = end;
}

void sector_map::remove(uint64_t sector) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = ends_.upper_bound(sector);
  if (it == ends_.begin()) return;
  --it;
  const uint64_t first = it->first, end = it->second;
  if (sector >= end) return;
  ends_.erase(it);
  // Taking 12 out of 10 -> 15 leaves 10 -> 12 and 13 -> 15.
  if (first < sector) ends_[first] = sector;
  if (sector + 1 < end) ends_[sector + 1] = end;
}

std::vector<sector_run> sector_map::within(uint64_t first, uint64_t count) const {
  std::vector<sector_run> runs;
  if (count == 0) return runs;
  // A sum that wraps is cut to UINT64_MAX.
  const uint64_t end = first + count < first ? UINT64_MAX : first + count;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = ends_.upper_bound(first);
  if (it != ends_.begin() && std::prev(it)->second > first) --it;
  for (; it != ends_.end() && it->first < end; ++it) {
    const uint64_t a = std::max(first, it->first), b = std::min(end, it->second);
    runs.push_back({a, b - a});
  }
  return runs;
}

bool sector_map::contains(uint64_t sector) const { return !within(sector, 1).empty(); }

uint64_t sector_map::sectors() const {
  std::lock_guard<std::mutex> hold(lock_);
  uint64_t n = 0;
  for (const auto& [first, end] : ends_) n += end - first;
  return n;
}
