/*
 * Keeps a partition's time sections in step with its write head and saves the header and collision
 * list. A collision is the first cluster of a section recorded after the clock went back. The head
 * also divides new data from what is left of the previous cycle, so n collisions give n + 2
 * sections. build_sections derives the array from the record, advance_write_head moves the head,
 * and switch_partition hands recording to the next partition of the ring or wraps onto the same
 * one. Cluster times come from the table given to set_cluster_times.
 */
#include "volume/sections.h"

#include <cstring>

#include "common/le.h"
#include "common/print.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/status.h"
#include "core_result.h"

namespace ph = partition_header;

namespace {
const cluster_times* g_cluster_times = nullptr;

// A cluster's times through the file layer's answer; unchanged before one
// is connected.
void cluster_start_time(pdp_t* p, uint32_t cluster, uint32_t* time) {
  if (g_cluster_times) g_cluster_times->start_time(p, cluster, time);
}
void cluster_end_time(pdp_t* p, uint32_t cluster, uint32_t* time) {
  if (g_cluster_times) g_cluster_times->end_time(p, cluster, time);
}

// The collision count and the current section come from the disk; the
// operations below index the list and the section array with them.
bool sections_in_bounds(const pdp_t* p) {
  // Within these bounds the highest index used, collision_count + 1, is at most 129, the last of
  // the 130 sections.
  return p->collision_count <= static_cast<uint32_t>(MAX_COLLISIONS) && p->current_section >= 0 &&
         static_cast<uint32_t>(p->current_section) <= p->collision_count;
}

// The cycle skips 0 when it wraps: 254 becomes 255, then 1.
uint8_t next_cycle(uint8_t cycle) { return cycle == 255 ? 1 : static_cast<uint8_t>(cycle + 1); }

void clear_section(time_section* s) {
  s->start_time = 0;
  s->end_time = 0;
  s->start_cluster = 0;
  s->end_cluster = 0;
}

int write_collision_list(pdp_t* p) {
  buffer_head* bh = read_block(p->dev, p->start_sector + p->collision_off);
  if (bh == nullptr) return VOL_NO_SECTOR;
  for (int i = 0; i < MAX_COLLISIONS; ++i) put_u32(bh->data, 4 * i, p->collision_list[i]);
  bh->dirt = 1;
  const int written = write_block(bh);
  release_block(bh);
  if (written != CORE_OK) return VOL_WRITE_FAILED;
  // The mark is cleared only after a successful write, so a failed list is written again by the
  // next save.
  p->collision_changed = 0;
  return CORE_OK;
}

int write_header(pdp_t* p) {
  buffer_head* bh = read_block(p->dev, p->start_sector + p->temp_off);
  if (bh == nullptr) return VOL_NO_SECTOR;
  pdp_to_header(p, bh->data);
  bh->dirt = 1;
  const int written = write_block(bh);
  release_block(bh);
  return written != CORE_OK ? VOL_WRITE_FAILED : CORE_OK;
}
}  // namespace

int save_pdp(pdp_t* p) {
  fs_print("save_pdp, %u.%u -- %u clus\n", p->dev, p->part, p->current_cluster);
  // The list goes out before the header that holds its count, and a failed list write stops the
  // save, so the header is not written with a count for a list that did not reach the disk.
  if (p->collision_changed) {
    const int result = write_collision_list(p);
    if (result != CORE_OK) return result;
  }
  p->saved_cluster = p->current_cluster;
  p->index_sync_clus = p->current_cluster;
  const int result = write_header(p);
  if (result != CORE_OK) return result;
  return sync_disk(p->dev) != CORE_OK ? VOL_WRITE_FAILED : CORE_OK;
}

// The count is clamped because it comes from the disk: 3 collisions give 5 sections, and a damaged
// count of 200 gives 130, the size of the array.
uint32_t sections_in_use(const pdp_t* p) {
  const uint32_t collisions = p->collision_count < static_cast<uint32_t>(MAX_COLLISIONS)
                                  ? p->collision_count
                                  : static_cast<uint32_t>(MAX_COLLISIONS);
  return collisions + 2;
}

bool section_searchable(const time_section& s) {
  return s.start_cluster != 0 && s.start_cluster <= s.end_cluster && time_cmp(s.start_time, s.end_time) <= 0;
}

void build_sections(pdp_t* p) {
  for (int i = 0; i < MAX_SECTIONS; ++i) p->sections[i].owner = p;
  // Head cluster 0 means there is no recording to describe, so both basic sections are emptied and
  // an out-of-range current section is reset.
  if (p->current_cluster == 0) {
    clear_section(&p->sections[0]);
    clear_section(&p->sections[1]);
    if (!sections_in_bounds(p)) p->current_section = 0;
    return;
  }
  if (p->collision_count > static_cast<uint32_t>(MAX_COLLISIONS)) return;
  time_section* s = p->sections;
  const uint32_t* list = p->collision_list;
  int32_t current = -1;
  s[0].start_time = p->start_time1;
  s[0].start_cluster = p->rev_clus;
  uint32_t i = 0;
  // Example with rev_clus 10, head 500 and collisions 300 and 800: section 0 is 10 to 299 and
  // section 1 starts at 300. At 800 the index skips past the head's section, so section 2 ends at
  // 799 and section 3 starts at 800. update_sections then fills in the end at the head and the
  // outer limits of section 2's range.
  for (uint32_t j = 0; j < p->collision_count; ++j) {
    if (current < 0 && list[j] >= p->current_cluster) {
      current = static_cast<int32_t>(j);
      ++i;  // entry i is the section that ends at the head
    }
    s[i].end_cluster = list[j] - 1;
    cluster_end_time(p, list[j] - 1, &s[i].end_time);
    s[i + 1].start_cluster = list[j];
    cluster_start_time(p, list[j], &s[i + 1].start_time);
    ++i;
  }
  p->current_section = current < 0 ? static_cast<int32_t>(p->collision_count) : current;
  update_sections(p);
}

void update_sections(pdp_t* p) {
  if (p->current_cluster == 0 || !sections_in_bounds(p)) return;
  time_section* s = p->sections;
  time_section& head = s[p->current_section];
  head.end_cluster = p->current_cluster;
  cluster_end_time(p, p->current_cluster, &head.end_time);
  time_section& last = s[p->collision_count + 1];
  // The older data runs from the section after the head to the last one. Without collisions beyond
  // the head these are the same entry, which then gets both its start and its end here.
  if (p->start_cluster2 != 0) {
    last.end_cluster = p->end_cluster2;
    last.end_time = p->end_time2;
    time_section& second = s[p->current_section + 1];
    second.start_cluster = p->start_cluster2;
    cluster_start_time(p, p->start_cluster2, &second.start_time);
  } else {
    clear_section(&last);
  }
}

// advance_write_head moves start_cluster2 without its time, so the time is looked up again here.
void refresh_start_time2(pdp_t* p) {
  if (p->start_cluster2 != 0) cluster_start_time(p, p->start_cluster2, &p->start_time2);
}

void set_collision(pdp_t* p, uint32_t old_end, uint32_t new_time) {
  fs_print("Set new collision at cluster %d in work driver\n", static_cast<int>(p->current_cluster));
  if (p->collision_count >= static_cast<uint32_t>(MAX_COLLISIONS)) {
    fs_print("Too many time collisions in work driver, new collision will not be processed!!!!!!!\n");
    return;
  }
  if (!sections_in_bounds(p)) return;
  const uint32_t cs = static_cast<uint32_t>(p->current_section);
  const uint32_t count = p->collision_count;
  uint32_t* list = p->collision_list;
  time_section* s = p->sections;
  // Both arrays open a gap at the head before it is filled. With head 500, current section 0 and
  // list 800, the list becomes 501, 800; section 0 ends at 500, section 1 starts at 501, and the
  // older sections move up by one.
  std::memmove(&list[cs + 1], &list[cs], (count - cs) * sizeof list[0]);
  std::memmove(&s[cs + 2], &s[cs + 1], (count + 1 - cs) * sizeof s[0]);
  s[cs].end_time = old_end;
  s[cs].end_cluster = p->current_cluster;
  s[cs + 1].start_time = new_time;
  s[cs + 1].start_cluster = p->current_cluster + 1;
  list[cs] = p->current_cluster + 1;
  ++p->collision_count;
  ++p->current_section;
  p->collision_changed = 1;
}

void restart_sections(pdp_t* p) {
  if (p->collision_count > static_cast<uint32_t>(MAX_COLLISIONS)) return;
  const uint32_t count = p->collision_count;
  time_section* s = p->sections;
  // The sections of the finished cycle move up by one, which drops the old last entry and frees
  // entry 0 for the new cycle. The list stays as it is, since its collisions now lie ahead of the
  // head. end_cluster2 and end_time2 must be set before this call.
  std::memmove(&s[1], &s[0], (count + 1) * sizeof s[0]);
  s[count + 1].end_cluster = p->end_cluster2;
  s[count + 1].end_time = p->end_time2;
  p->current_section = 0;
  p->collision_changed = 1;
}

int advance_write_head(pdp_t* p, uint32_t c) {
  if (p->current_cluster < p->rev_clus) {
    // first cluster after a wrap: section 1 starts here
    cluster_start_time(p, c, &p->start_time1);
    p->sections[0].start_cluster = c;
    p->sections[0].start_time = p->start_time1;
    p->collision_changed = 1;
  }
  p->current_cluster = c;
  if (p->status == ph::STATUS_CLOSED) p->status = 0;
  if (p->start_cluster2 != 0) {
    // Section 2 starts a fixed gap ahead of the head and is dropped once the gap reaches its end.
    // The sum is taken in 64 bits so that it cannot wrap.
    if (static_cast<uint64_t>(p->current_cluster) + SECTION2_GAP >= p->end_cluster2) {
      fs_print("pdp->start_cluster2 SET TO 0\n");
      p->start_cluster2 = 0;
      p->end_cluster2 = 0;
      p->start_time2 = 0;
      p->end_time2 = 0;
    } else {
      p->start_cluster2 = p->current_cluster + SECTION2_GAP;
    }
  }
  // Near the end of the partition the next one's disk is woken on every eighth cluster, ahead of
  // the switch.
  if (static_cast<uint64_t>(p->current_cluster) + SECTION2_GAP >= p->total_clus &&
      p->current_cluster % 8 == 0 && p->next_driver != nullptr) {
    wake_partition_disk(p->next_driver);
  }
  if (sections_in_bounds(p) && p->current_section < static_cast<int32_t>(p->collision_count)) {
    const uint32_t cs = static_cast<uint32_t>(p->current_section);
    uint32_t* list = p->collision_list;
    if (c >= list[cs]) {
      // the head reached the oldest collision of the previous cycle
      fs_print("Delete old collision at cluster %d in work driver\n", static_cast<int>(p->current_cluster));
      const uint32_t count = p->collision_count;
      time_section* s = p->sections;
      // The head has overrun the older section before this collision, so that section and the
      // collision go together. With list 300, 800 and current section 1, reaching 800 leaves list
      // 300, and section 3 moves down to 2.
      std::memmove(&list[cs], &list[cs + 1], (count - 1 - cs) * sizeof list[0]);
      std::memmove(&s[cs + 1], &s[cs + 2], (count - cs) * sizeof s[0]);
      --p->collision_count;
      p->collision_changed = 1;
    }
  }
  // The difference is unsigned, so a head below saved_cluster gives a huge value and also forces a
  // save.
  if (c % SAVE_EVERY_CLUSTERS == SAVE_EVERY_CLUSTERS - 1 || c - p->saved_cluster >= SAVE_EVERY_CLUSTERS ||
      p->collision_changed) {
    return save_pdp(p);
  }
  return CORE_OK;
}

void switch_partition(pdp_t* p) {
  const uint32_t now = time_now();
  print_status();
  p->status = ph::STATUS_CLOSED;
  if (p->next_driver == p || p->next_driver == nullptr || g_fs_adapt) {
    fs_print("only one driver or use g_fs_adapt\n");
    p->cycle = next_cycle(p->cycle);
    p->status = 0;
    p->start_time1 = now;
    p->end_time1 = now;
    const uint32_t old_head = p->current_cluster;
    p->end_cluster2 = old_head;
    // One before the first data cluster, so the next advance takes its first-cluster branch and
    // sets the start of section 1.
    p->current_cluster = p->rev_clus - 1;
    p->start_cluster2 = p->current_cluster + SECTION2_GAP;
    cluster_end_time(p, old_head, &p->end_time2);
    restart_sections(p);
    if (g_fs_adapt) p->status = ph::STATUS_CLOSED;
    save_pdp(p);
  } else {
    p->cycle = next_cycle(p->cycle);
    cluster_end_time(p, p->current_cluster, &p->end_time1);
    update_sections(p);
    // The old partition is saved as closed before the next one is saved as recording.
    save_pdp(p);
    pdp_t* q = p->next_driver;
    if (q->type >= 0 && q->type < PARTITION_TYPES) g_work_driver[q->type] = q;
    q->status = 0;
    // A partition with no section 2 and no room left starts over; its old end time must be copied
    // before end_time1 is overwritten. Otherwise it continues at its head, and a clock earlier
    // than its last recording becomes a collision.
    if (q->start_cluster2 == 0 && static_cast<uint64_t>(q->current_cluster) + SECTION2_GAP >= q->total_clus) {
      // q was filled to its end: it wraps
      q->end_time2 = q->end_time1;
      q->end_cluster2 = q->current_cluster;
      q->start_cluster2 = SECTION2_GAP;
      q->start_time1 = now;
      q->end_time1 = now;
      q->current_cluster = q->rev_clus - 1;
      restart_sections(q);
    } else if (time_cmp(now, q->end_time1) < 0) {
      set_collision(q, q->end_time1, now);
    }
    save_pdp(q);
  }
  print_status();
}

// Only the pointer is kept, so the table must outlive its use; nullptr disconnects it and lookups
// then leave times unchanged.
void set_cluster_times(const cluster_times* times) { g_cluster_times = times; }
