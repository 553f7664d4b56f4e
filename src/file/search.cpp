#include "file/search.h"

#include <algorithm>

#include "file/dir.h"
#include "file/file_read.h"
#include "file/file_rec.h"
#include "core_result.h"
#include "file/index.h"
#include "file/index_mirror.h"
#include "file/scan_read_ahead.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace {

constexpr uint32_t WALK_BACK_LIMIT = 64;
// File starts of one channel read ahead at a time: few, since a listing of
// one day stops at the day's end and what lies beyond would be read in vain.
constexpr size_t CHANNEL_READ_AHEAD = 16;
constexpr uint32_t ALL_TYPES = 0xFF;
constexpr int32_t STATE_EXHAUSTED = -1;
constexpr int32_t STATE_NEW = 0;
constexpr int32_t STATE_POSITIONED = 1;
constexpr int32_t STATE_ON_FILE = 2;

// Masks carry one bit per value; 0xFF stands for every value.
bool in_mask(uint32_t value, uint32_t mask) {
  if (mask == ALL_TYPES) return true;
  return value < 32 && ((mask >> value) & 1) != 0;
}

// The cluster a bisection of [lo, hi] reads next.
uint32_t bisect_mid(uint32_t lo, uint32_t hi) { return static_cast<uint32_t>((uint64_t{lo} + hi) / 2); }

// Items are ordered by (start_time, repeat).
bool key_after(const dir_item_t& item, uint32_t t, uint32_t r) {
  int c = time_cmp(item.start_time, t);
  return c > 0 || (c == 0 && item.repeat > r);
}

bool channel_matches(const dir_item_t& item, uint32_t channel) {
  return channel == index_byte::ANY_CHANNEL || dir_item_channel(&item) == channel;
}

// Whether the cluster holds moment t of channel c at or after repeat r.
// 0 with the answer, or an accessor's error.
int cluster_qualifies(pdp_t* p, uint32_t clus, uint32_t c, uint32_t t, uint32_t r, bool* yes) {
  dir_item_t item;
  int rc = get_dir_item_info(p, clus, &item);
  if (rc != CORE_OK) return rc;
  *yes = false;
  if (!channel_matches(item, c)) return CORE_OK;
  uint32_t end = 0;
  rc = get_dir_item_time1(p, clus, &end);
  if (rc != CORE_OK) return rc;
  if (time_cmp(t, end) >= 0) return CORE_OK;
  *yes = item.start_time != t || item.repeat >= r;
  return CORE_OK;
}

// The item of mid for a bisection of (lo, hi), or where its sector cannot
// be read the nearest readable one in another sector, after mid first:
// an unreadable directory sector costs its own items, not the search.
// *at is the cluster whose item it is; an accessor's error when none is.
int probe_item(pdp_t* p, uint32_t lo, uint32_t hi, uint32_t mid, dir_item_t* item, uint32_t* at) {
  *at = mid;
  int rc = get_dir_item_info(p, mid, item);
  if (rc != FILE_NO_SECTOR) return rc;
  constexpr uint32_t PER_SECTOR = 16;
  for (uint64_t c = (uint64_t{mid} / PER_SECTOR + 1) * PER_SECTOR; c < hi; c += PER_SECTOR) {
    *at = static_cast<uint32_t>(c);
    if (get_dir_item_info(p, *at, item) == CORE_OK) return CORE_OK;
  }
  for (int64_t c = int64_t{mid} / PER_SECTOR * PER_SECTOR - 1; c > int64_t{lo}; c -= PER_SECTOR) {
    *at = static_cast<uint32_t>(c);
    if (get_dir_item_info(p, *at, item) == CORE_OK) return CORE_OK;
  }
  return rc;
}

// Links the usable sections of the partition in ascending start time.
time_section* build_search_list(pdp_t* p) {
  time_section* head = nullptr;
  if (p->sections == nullptr || p->type == static_cast<int32_t>(FREE_SLOT_TYPE)) return head;
  const uint32_t n = sections_in_use(p);
  for (uint32_t i = 0; i < n; ++i) {
    time_section* s = &p->sections[i];
    if (!section_searchable(*s)) continue;
    s->state = STATE_NEW;
    s->cursor = s->start_cluster;
    s->found_time = 0;
    if (s->owner == nullptr) s->owner = p;
    time_section** link = &head;
    while (*link && time_cmp((*link)->start_time, s->start_time) <= 0) link = &(*link)->next;
    s->next = *link;
    *link = s;
  }
  return head;
}

// One pass over the list (steps 4-5): the section holding the earliest
// answer at or after (t, r), or nullptr.
time_section* best_section(file_rec* h, uint32_t channel, uint32_t t, uint32_t r, int mode,
                           uint32_t part_type_mask) {
  time_section* best = nullptr;
  uint32_t search_time = 0;
  for (time_section* s = h->sections; s; s = s->next) {
    if (!in_mask(static_cast<uint32_t>(s->owner->type), part_type_mask)) continue;
    if (time_cmp(t, s->end_time) >= 0) {
      s->state = STATE_EXHAUSTED;
      continue;
    }
    if (best && time_cmp(s->start_time, search_time) > 0) continue;
    // Positioning takes the found item's channel; every section searches the one asked for.
    h->channel = static_cast<uint8_t>(channel);
    h->pdp = s->owner;
    h->cur_cluster = s->cursor;
    if (search_in_section(h, t, s->cursor, s->end_cluster, mode, r) != CORE_OK) {
      s->state = STATE_EXHAUSTED;
      continue;
    }
    s->found_time = h->dir_item.start_time;
    s->cursor = h->cur_cluster;
    s->state = STATE_POSITIONED;
    if (!best || time_cmp(s->found_time, search_time) < 0) {
      best = s;
      search_time = s->found_time;
    }
  }
  return best;
}

// Next file start of the channel after the section's cursor; false when the
// section has none left.
bool advance_to_next_file(time_section* s, uint32_t channel) {
  // A file start whose item cannot be read is passed over for the next one.
  for (uint32_t from = s->cursor;;) {
    uint32_t next = 0;
    if (next_clus(s->owner, NEXT_FILE_CLUS, from, s->end_cluster, &next, channel) != CORE_OK) return false;
    if (next < s->start_cluster || next > s->end_cluster || next <= from) return false;
    read_ahead_stops(s->owner, NEXT_FILE_CLUS, channel, next, s->end_cluster, CHANNEL_READ_AHEAD);
    uint32_t t = 0;
    if (get_dir_item_time(s->owner, next, &t) != CORE_OK) {
      from = next;
      continue;
    }
    s->cursor = next;
    s->found_time = t;
    return true;
  }
}

}  // namespace

size_t bisection_probes(uint32_t lower, uint32_t upper, unsigned levels, uint32_t* out, size_t max) {
  if (levels == 0 || max == 0 || lower > upper) return 0;
  const uint32_t mid = bisect_mid(lower, upper);
  if (mid == lower) return 0;
  out[0] = mid;
  size_t n = 1 + bisection_probes(lower, mid, levels - 1, out + 1, max - 1);
  return n + bisection_probes(mid, upper, levels - 1, out + n, max - n);
}

int search_in_section(file_rec* h, uint32_t t, uint32_t lower, uint32_t upper, int mode, uint32_t r) {
  pdp_t* p = h->pdp;
  if (p == nullptr || lower > upper) return FILE_NOTHING_THERE;
  uint32_t c = h->channel;
  dir_item_t item;
  int rc = 0;

  uint32_t lo = lower, hi = upper;
  for (;;) {
    const uint32_t mid = bisect_mid(lo, hi);
    if (mid == lo) break;
    uint32_t at = mid;
    rc = probe_item(p, lo, hi, mid, &item, &at);
    if (rc != CORE_OK) return rc;
    if (key_after(item, t, r))
      hi = at;
    else
      lo = at;
  }
  // An unreadable last item counts as after t: the walk starts below it.
  rc = get_dir_item_info(p, hi, &item);
  if (rc != CORE_OK && rc != FILE_NO_SECTOR) return rc;
  uint32_t cur = rc != CORE_OK || key_after(item, t, r) ? lo : hi;

  // Walk back to a cluster of the channel that still holds t.
  uint32_t begin = cur;
  uint32_t limit = std::max(lower, cur >= WALK_BACK_LIMIT ? cur - WALK_BACK_LIMIT : 0);
  for (;;) {
    if (cur == limit) {
      cur = begin;
      break;
    }
    // An unreadable item does not qualify: the walk goes on past it.
    bool yes = false;
    rc = cluster_qualifies(p, cur, c, t, r, &yes);
    if (rc != CORE_OK && rc != FILE_NO_SECTOR) return rc;
    if (rc == CORE_OK && yes) break;
    --cur;
  }

  // The scan starts after its start cluster; step back so cur itself counts.
  bool yes = false;
  rc = cluster_qualifies(p, cur, c, t, r, &yes);
  if (rc != CORE_OK && rc != FILE_NO_SECTOR) return rc;
  if (rc == CORE_OK && yes && cur > 0) --cur;

  uint32_t found = cur;
  for (;;) {
    rc = next_clus(p, mode, found, upper, &found, c);
    if (rc == SCAN_NOT_FOUND || rc == SCAN_NO_INDEX) return FILE_NOTHING_THERE;
    if (rc != CORE_OK) return rc;
    if (found < lower || found > upper) return FILE_NOTHING_THERE;
    if (mode == NEXT_FILE_CLUS) {
      uint32_t start = 0;
      rc = get_dir_item_time(p, found, &start);
      if (rc != CORE_OK && rc != FILE_NO_SECTOR) return rc;
      if (rc != CORE_OK || time_cmp(start, t) < 0) continue;
    }
    // A cluster whose item cannot be read is passed over for the next one.
    rc = get_file_cur_clus(h, found);
    if (rc != FILE_NO_SECTOR) return rc;
  }
}

int search_file_by_time(file_rec* h, uint32_t channel, uint32_t time, int mode, uint32_t repeat,
                        uint32_t record_type_mask, uint32_t part_type_mask, int /*all_partitions*/) {
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  h->channel = static_cast<uint8_t>(channel);
  pdp_t* p = h->pdp;
  if (p == nullptr) return FILE_NOTHING_THERE;
  // Adapter mode: only the handle's own partition takes part.
  refresh_start_time2(p);
  update_sections(p);
  h->sections = build_search_list(p);
  // No cluster of the partition can stop the scan every section ends with.
  if (!index_mirror_may_match(p, mode, channel)) return FILE_NOTHING_THERE;

  uint32_t t = time;
  uint32_t r = repeat;
  // Each pass passes over one file, so a partition cannot need more passes
  // than it has clusters.
  for (uint64_t pass = 0; pass <= p->total_clus; ++pass) {
    time_section* best = best_section(h, channel, t, r, mode, part_type_mask);
    if (best == nullptr) return FILE_NOTHING_THERE;
    h->pdp = best->owner;
    int rc = get_file_cur_clus(h, best->cursor);
    if (rc != CORE_OK) return rc;
    if (mode != NEXT_FILE_CLUS || in_mask(h->record_type, record_type_mask)) return CORE_OK;
    t = h->dir_item.start_time;
    r = static_cast<uint32_t>(h->dir_item.repeat) + 1;
  }
  return FILE_NOTHING_THERE;
}

uint32_t search_next_file(file_rec* h, uint32_t channel, uint32_t time, uint32_t repeat,
                          uint32_t part_type_mask) {
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return 0;
  h->channel = static_cast<uint8_t>(channel);
  time_section* best = nullptr;
  for (time_section* s = h->sections; s; s = s->next) {
    if (s->state == STATE_EXHAUSTED) continue;
    if (!in_mask(static_cast<uint32_t>(s->owner->type), part_type_mask)) continue;
    if (s->state == STATE_NEW) {
      if (best && time_cmp(h->found_time, s->start_time) < 0) continue;
      h->channel = static_cast<uint8_t>(channel);
      h->pdp = s->owner;
      h->cur_cluster = s->cursor;
      if (search_in_section(h, time, s->cursor, s->end_cluster, NEXT_USED_CLUS, repeat) != CORE_OK) {
        s->state = STATE_EXHAUSTED;
        continue;
      }
      s->cursor = h->cur_cluster;
      s->state = STATE_POSITIONED;
    }
    if (s->state == STATE_POSITIONED) {
      // Move from the cluster holding the moment to the start of its file.
      s->state = STATE_ON_FILE;
      // Where the cluster's item cannot be read, the next file start counts.
      dir_item_t item;
      const bool readable = get_dir_item_info(s->owner, s->cursor, &item) == CORE_OK;
      uint32_t start = readable ? item.first_cluster_no : 0;
      if (!readable || start < s->start_cluster || start > s->cursor || repeat != 0) {
        if (next_clus(s->owner, NEXT_FILE_CLUS, s->cursor, s->end_cluster, &start, channel) != CORE_OK)
          start = 0;
      }
      uint32_t t = 0;
      if (start == 0 || start > s->end_cluster) {
        s->state = STATE_EXHAUSTED;
        continue;
      }
      s->cursor = start;
      if (get_dir_item_time(s->owner, start, &t) != CORE_OK) {
        // That file start's item cannot be read: the next one.
        if (!advance_to_next_file(s, channel)) {
          s->state = STATE_EXHAUSTED;
          continue;
        }
        t = s->found_time;
      }
      s->found_time = t;
    }
    if (!best || time_cmp(s->found_time, h->found_time) < 0) {
      best = s;
      h->found_time = s->found_time;
    }
  }
  if (best == nullptr) return 0;
  uint32_t result = best->cursor;
  h->pdp = best->owner;
  if (!advance_to_next_file(best, channel)) best->state = STATE_EXHAUSTED;
  return result;
}
