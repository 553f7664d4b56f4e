/*
 * Turns failed reads of a partition's system sectors into lines of text and keeps them in one list
 * that hosts query by disk, partition and index. A failed read is first narrowed to the sectors
 * that fail, then each sector is matched against the layout fields of the partition, and
 * neighbours holding the same kind of thing are joined. The list is shared by all partitions, and
 * one mutex guards adding, clearing and querying. Notes stay until they are cleared for their
 * partition.
 */
#include "volume/system_read_failures.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "qv_host.h"
#include "sektal.h"
#include "volume/cache.h"
#include "volume/partition_header_layout.h"
#include "volume/pdp.h"

namespace {
struct failure_note {
  int disk, part;
  uint64_t first, last;  // absolute sectors
  std::string line;
};
constexpr uint64_t DIR_ITEMS_PER_SECTOR = 16;  // 32-byte directory items, one a cluster
constexpr int MAX_RANGES = 16;                 // of one failed read, from the disk library's map
std::mutex g_lock;
std::vector<failure_note> g_notes;

// What a sector of the partition (relative to its start) holds, and the
// first and last cluster it describes; false outside every system area.
struct holding {
  const char* what;
  uint64_t first_cluster, last_cluster;  // both 0 where it describes none
};

// The tests run from the most specific area to the widest, because the last one covers whatever
// lies below the data clusters and would hide the others. An offset of 0 means the partition has
// no such area.
bool holding_of(const pdp_t& p, uint64_t rel, holding* out) {
  const uint64_t clusters = p.total_clus;
  // One sector more than needed when the cluster count is a multiple of 16: 100 clusters give 7
  // sectors, and 96 give 7 as well.
  const uint64_t dir_sectors = clusters / DIR_ITEMS_PER_SECTOR + 1;
  const uint64_t index_sectors = (clusters + 511) / 512;
  auto items = [&](uint64_t area, const char* what) {
    // The fourth directory sector (rel - area = 3) gives clusters 48-63. The last sector's range
    // may run past the partition's final cluster.
    const uint64_t first = (rel - area) * DIR_ITEMS_PER_SECTOR;
    *out = {what, first, first + DIR_ITEMS_PER_SECTOR - 1};
    return true;
  };
  if (rel == partition_header::HEADER_SECTOR) {
    *out = {"the partition header", 0, 0};
    return true;
  }
  if (p.collision_off != 0 && rel == p.collision_off) {
    *out = {"the collision list", 0, 0};
    return true;
  }
  if (rel >= p.dir_off && rel < p.dir_off + dir_sectors) return items(p.dir_off, "directory items");
  if (p.second_dir != 0 && rel >= p.second_dir && rel < p.second_dir + dir_sectors)
    return items(p.second_dir, "second-copy directory items");
  if (p.index_off != 0 && rel >= p.index_off && rel < p.index_off + index_sectors) {
    const uint64_t first = (rel - p.index_off) * 512;
    *out = {"index bytes", first, first + 511};
    return true;
  }
  // Widened to 64 bits before multiplying, so a large reserved area cannot wrap around.
  if (rel < uint64_t{p.data_off} + uint64_t{p.rev_clus} * p.sec_pre_clus) {
    *out = {"system-area sectors", 0, 0};
    return true;
  }
  return false;
}

void keep_note(int disk, int part, uint64_t first, uint64_t last, const char* line) {
  const std::lock_guard<std::mutex> held(g_lock);
  // A range is dropped only when a single earlier note covers it whole; one that overlaps partly
  // gets its own line.
  for (const failure_note& n : g_notes) {
    if (n.disk == disk && n.part == part && n.first <= first && last <= n.last) return;
  }
  g_notes.push_back({disk, part, first, last, line});
}

void add_note(int disk, int part, uint64_t first, uint64_t last, const std::string& what) {
  char line[256];
  if (first == last)
    std::snprintf(line, sizeof line, "%s of partition %d.%d cannot be read (sector %" PRIu64 ")",
                  what.c_str(), disk, part, first);
  else
    std::snprintf(line, sizeof line, "%s of partition %d.%d cannot be read (sectors %" PRIu64 "-%" PRIu64 ")",
                  what.c_str(), disk, part, first, last);
  keep_note(disk, part, first, last, line);
}

// Notes the sectors of one failed range.
void note_range(const pdp_t* p, uint64_t sector, uint64_t count) {
  const int disk = static_cast<int>(p->dev & 0xFFFF), part = static_cast<int>(p->part);
  // Consecutive sectors that hold the same kind of thing make one line.
  uint64_t run_first = 0;
  holding run{};
  bool in_run = false;
  auto flush = [&](uint64_t last) {
    if (!in_run) return;
    std::string what = run.what;
    if (run.last_cluster != 0 || run.first_cluster != 0)
      what += " of clusters " + std::to_string(run.first_cluster) + "-" + std::to_string(run.last_cluster);
    add_note(disk, part, run_first, last, what);
    in_run = false;
  };
  for (uint64_t s = sector; s < sector + count; ++s) {
    holding h{};
    // The start is compared first because the subtraction is unsigned and would wrap for a sector
    // before the partition.
    if (s < p->start_sector || !holding_of(*p, s - p->start_sector, &h)) {
      flush(s - 1);
      continue;
    }
    // Directory and index sectors join when their clusters continue: 0-15 followed by 16-31
    // becomes 0-31.
    if (in_run && std::string(h.what) == run.what && h.first_cluster == run.last_cluster + 1) {
      run.last_cluster = h.last_cluster;
      continue;
    }
    // Areas without clusters report 0 and 0, so the test above can never join them; this one does.
    if (in_run && std::string(h.what) == run.what && h.first_cluster == 0 && run.first_cluster == 0) continue;
    flush(s - 1);
    run = h;
    run_first = s;
    in_run = true;
  }
  flush(sector + count - 1);
}
}  // namespace

void note_system_read_failure(const pdp_t* p, uint64_t sector, uint32_t count) {
  // The disk library's map tells which sectors of a larger read failed.
  if (count > 1 && (p->dev >> 16) == 0 && g_disk_io.read == ide_read64) {
    sektal_range ranges[MAX_RANGES];
    const int n = ide_unreadable(p->dev & 0xFFFF, sector, count, ranges, MAX_RANGES);
    // With no range, or more than the array holds, the map is not used and the sectors are read
    // one by one.
    if (n > 0 && n <= MAX_RANGES) {
      for (int i = 0; i < n; ++i) note_range(p, ranges[i].first, ranges[i].count);
      return;
    }
  }
  // Otherwise each sector of it is tried alone, once.
  uint8_t scratch[SECTOR_BYTES];
  for (uint64_t s = sector; s < sector + count; ++s) {
    // A single sector is already known to have failed and is not read again. Here neighbours are
    // noted separately, one line for each sector.
    if (count == 1 || try_read_sectors(p->dev, 1, s, scratch) != CORE_OK) note_range(p, s, 1);
  }
}

void note_header_read_failure(int disk, int part, uint64_t sector) {
  add_note(disk, part, sector, sector, "the partition header");
}

void forget_system_read_failures(int disk, int part) {
  const std::lock_guard<std::mutex> held(g_lock);
  g_notes.erase(std::remove_if(g_notes.begin(), g_notes.end(),
                               [&](const failure_note& n) { return n.disk == disk && n.part == part; }),
                g_notes.end());
}

int qv_unreadable_system_notes(int disk, int part, int index, char* text, size_t size) {
  const std::lock_guard<std::mutex> held(g_lock);
  int n = 0;
  for (const failure_note& note : g_notes) {
    // A negative part matches all partitions of the disk.
    if (note.disk != disk || (part >= 0 && note.part != part)) continue;
    // The loop goes on after the copy, so the result is the total number of matches whatever the
    // index. Passing a null text just counts them.
    if (n++ == index && text && size > 0) std::snprintf(text, size, "%s", note.line.c_str());
  }
  return n;
}
