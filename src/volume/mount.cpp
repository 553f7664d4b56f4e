/*
 * Keeps the table of partition slots, g_drivers, from disk discovery to the rings that recording
 * and lookups run on. start_volumes has to come first, as it reads the disk table and empties
 * slots and cache; mount_volume then fills one slot per partition from its header sector, and
 * build_all_chains links the slots of each type. A slot is free or used by its type alone. Failed
 * transfers come back through report_io_error, which may set a slot's error flag, and a flagged
 * slot is left out of rings and counts when these are next computed.
 */
#include "volume/mount.h"

#include <cinttypes>
#include <set>
#include <utility>

#include "common/core_failure.h"
#include "common/le.h"
#include "common/print.h"
#include "qv.h"
#include "sektal.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/geometry_check.h"
#include "volume/partition_header_layout.h"
#include "volume/ptable.h"
#include "volume/sections.h"
#include "volume/status.h"
#include "volume/system_read_failures.h"

namespace ph = partition_header;

namespace {
// Each slot's collision list and section array stay attached across mounts.
uint32_t g_collision_store[MAX_DRIVERS][MAX_COLLISIONS];
time_section g_section_store[MAX_DRIVERS][MAX_SECTIONS];
uint8_t g_disk_table[SEKTAL_DISK_TABLE_SIZE];
// Goes up by one each time all the rings are rebuilt, so a holder of an older value can tell that
// they changed.
uint32_t g_generation;
// (disk, sector) of every failed transfer noted since its partition was mounted.
std::set<std::pair<int, uint64_t>> g_reported_io_errors;

// Runs during static initialisation, through g_slots_attached. Without it a zeroed slot would have
// type 0, a real partition type, and would pass for used.
bool attach_slot_buffers() {
  for (int i = 0; i < MAX_DRIVERS; ++i) {
    g_drivers[i].type = FREE_SLOT_TYPE;
    g_drivers[i].collision_list = g_collision_store[i];
    g_drivers[i].sections = g_section_store[i];
  }
  return true;
}

bool slot_used(const pdp_t& p) { return p.type != static_cast<int32_t>(FREE_SLOT_TYPE); }

// Zero needs its own test, since 0 & (0 - 1) is 0 as well; for 4096, 4096 & 4095 is 0.
bool is_power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Header values that would make later steps divide by zero, index the
// slot's arrays out of bounds or address sectors outside the partition.
bool header_is_consistent(const pdp_t* p, const partition_pair& entry) {
  if (p->start_sector != entry.start) return false;
  if (!is_power_of_two(p->sec_pre_clus)) return false;
  // The division relies on the test above having refused a cluster size of 0.
  if (entry.size / p->sec_pre_clus < p->total_clus) return false;
  if (p->collision_count > static_cast<uint32_t>(MAX_COLLISIONS)) return false;
  if (p->rev_clus > p->total_clus) return false;
  // Computed in 64 bits: 1048576 clusters of 4096 sectors make 2^32, which would wrap to 0 in 32
  // bits and pass.
  const uint64_t data_end = static_cast<uint64_t>(p->data_off) +
                            static_cast<uint64_t>(p->total_clus) * p->sec_pre_clus;
  if (data_end > entry.size) return false;
  const uint32_t offsets[] = {p->temp_off, p->collision_off, p->index_off, p->dir_off};
  for (uint32_t off : offsets) {
    // These areas belong to the system part of the partition, which ends where the data begins.
    if (off >= p->data_off) return false;
  }
  return true;
}

void load_collision_list(pdp_t* p) {
  buffer_head* bh = read_block(p->dev, p->start_sector + p->collision_off);
  if (bh == nullptr) return;  // the list keeps its previous contents
  for (int i = 0; i < MAX_COLLISIONS; ++i) p->collision_list[i] = get_u32(bh->data, 4 * i);
  release_block(bh);
}
}  // namespace

pdp_t g_drivers[MAX_DRIVERS];
int g_fs_adapt;
int g_disk_num;
uint32_t shutdown_time;
pdp_t* g_work_driver[PARTITION_TYPES];
static const bool g_slots_attached = attach_slot_buffers();

uint32_t fs_generation() { return g_generation; }

void set_fs_adapt(int value) { g_fs_adapt = value; }

bool type_is_counted(int32_t type) { return type == 0 || type == 2 || (type >= 5 && type <= 36); }

// Differs from type_is_counted in types 3 and 4, which are restored but not counted; type 1 is
// neither.
bool type_is_restored(int32_t type) { return type == 0 || (type >= 2 && type <= 36); }

bool is_work_driver(const pdp_t* pdp) {
  // The range test comes first because a free slot's type or a damaged one may not be an index
  // into g_work_driver.
  return pdp->type >= 0 && pdp->type < PARTITION_TYPES && g_work_driver[pdp->type] == pdp;
}

pdp_t* get_pdp(int disk, int part) {
  for (pdp_t& p : g_drivers) {
    // A freed slot keeps its old dev and part, so slot_used has to be tested as well.
    if (slot_used(p) && p.dev == static_cast<uint32_t>(disk) && p.part == static_cast<uint32_t>(part)) {
      return &p;
    }
  }
  return nullptr;
}

pdp_t* get_empty_driver() {
  for (pdp_t& p : g_drivers) {
    if (!slot_used(p)) return &p;
  }
  fs_print("get_empty_driver failed!!!!!!!!!!!!!\n");
  return nullptr;
}

int unmount_partition(int disk, int part) {
  clear_failure();
  return qv_answer_as(free_partition_slot(disk, part), VOL_MOUNT_FAILED);
}

// Only the type and the links are reset; the other fields stay until the slot is filled again.
// Start-up also calls this after a failed mount, since mount_volume can fail with the slot already
// filled.
int free_partition_slot(int disk, int part) {
  pdp_t* p = get_pdp(disk, part);
  if (p == nullptr) return VOL_NOT_MOUNTED;
  for (pdp_t*& work : g_work_driver) {
    if (work == p) work = nullptr;
  }
  p->type = FREE_SLOT_TYPE;
  p->prev_driver = nullptr;
  p->next_driver = nullptr;
  return CORE_OK;
}

// Looks for the mounted partition that holds the sector; a failure outside all of them is neither
// printed nor flagged.
void report_io_error(int disk, uint64_t sector, int kind, uint32_t count) {
  pdp_t* found = nullptr;
  for (int part = 0; part < PARTITIONS_PER_DISK && !found; ++part) {
    pdp_t* p = get_pdp(disk, part);
    if (p == nullptr) continue;
    const uint64_t end = p->start_sector + p->data_off +
                         static_cast<uint64_t>(p->total_clus) * p->sec_pre_clus;
    if (p->start_sector <= sector && sector < end) found = p;
  }
  // Each failing sector is noted once; the flag stays set once set.
  if (found == nullptr || !g_reported_io_errors.insert({disk, sector}).second) return;
  fs_print("disk access io error : disk %d, part %d, offset %" PRIu64 ",  error %d\n", disk,
           static_cast<int>(found->part), sector, qv_code(kind));
  // A failed transfer of recording data flags nothing: only the system areas do.
  const uint64_t system_end = found->start_sector + found->data_off +
                              static_cast<uint64_t>(found->rev_clus) * found->sec_pre_clus;
  if (sector >= system_end) return;
  found->error_flag = ERROR_FLAG_IO;
  if (kind == IO_KIND_READ) note_system_read_failure(found, sector, count);
}

// 0 stands for unknown, which makes geometry_is_plausible skip its checks against the disk.
uint64_t disk_capacity(int disk) {
  return disk >= 0 && disk < g_disk_num ? get_u64(g_disk_table, disk_table::CAPACITY + 8 * disk) : 0;
}

// Sets *out and *stored_flag only when it returns CORE_OK. The error flag, restore and sections
// are left to fs_mount.
int mount_volume(int disk, int part, pdp_t** out, uint32_t* stored_flag) {
  if (part < 0 || part >= PARTITIONS_PER_DISK) return VOL_MOUNT_FAILED;
  partition_pair table[PARTITIONS_PER_DISK];
  if (const int rc = read_partition_table(disk, table); rc != CORE_OK) return rc;
  const partition_pair entry = table[part];
  if (entry.size == 0) return VOL_MOUNT_FAILED;

  const uint32_t dev = static_cast<uint32_t>(disk);
  // A damaged table may give an end past 2^64: clamp it, or the range to forget runs backwards.
  const uint64_t end = entry.size > UINT64_MAX - entry.start ? UINT64_MAX : entry.start + entry.size;
  // The set is ordered by disk, then sector, so the two bounds enclose just this partition's
  // entries. Done before the first read, so that a sector that still fails is reported anew.
  g_reported_io_errors.erase(g_reported_io_errors.lower_bound({disk, entry.start}),
                             g_reported_io_errors.lower_bound({disk, end}));
  forget_system_read_failures(disk, part);
  buffer_head* header = read_block(dev, entry.start + ph::HEADER_SECTOR);
  if (header == nullptr) {
    note_header_read_failure(disk, part, entry.start + ph::HEADER_SECTOR);
    return VOL_MOUNT_FAILED;
  }
  if (get_u32(header->data, ph::MAGIC) != ph::MAGIC_VALUE) {
    fs_print("temp sec check flag error\n");
    release_block(header);
    return VOL_MOUNT_FAILED;
  }
  // Mounting again reuses the partition's own slot, so that it does not occupy two.
  pdp_t* p = get_pdp(disk, part);
  if (p == nullptr) p = get_empty_driver();
  if (p == nullptr) {
    release_block(header);
    return VOL_MOUNT_FAILED;
  }
  pdp_from_header(p, header->data);
  // Set after pdp_from_header, so that the place comes from the partition table and the request,
  // whatever the header holds. report_io_error needs these fields to match later failures to this
  // slot.
  p->start_sector = entry.start;
  p->collision_changed = 0;
  p->dev = dev;
  p->part = static_cast<uint32_t>(part);
  p->prev_driver = nullptr;
  p->next_driver = nullptr;
  p->cleared_at_mount = 0;
  p->restore_dropped_start2 = 0;
  p->restore_dropped_end2 = 0;
  p->restored_at_mount = 0;
  p->restore_result = 0;
  // A header without a collision offset has the list 4 sectors after temp_off: 8 gives 12.
  if (p->collision_off == 0) p->collision_off = p->temp_off + 4;
  release_block(header);
  // The flag as stored: failed reads below may already set it in memory.
  const uint32_t old_flag = p->error_flag;

  load_collision_list(p);
  if (!header_is_consistent(p, entry)) {
    fs_print("qv_fs_mount failed, partition crashed\n");
    return VOL_MOUNT_FAILED;
  }
  // A suspect geometry is only printed and kept in the slot; the mount goes on.
  p->suspect[0] = '\0';
  if (!geometry_is_plausible(p, entry, disk_capacity(disk), p->suspect, sizeof p->suspect))
    fs_print("qv_fs_mount, partition %d of disk %d suspect: %s\n", part, disk, p->suspect);
  *out = p;
  *stored_flag = old_flag;
  return CORE_OK;
}

// Makes the slot with the latest end_time1 the type's work driver, the first slot winning a tie,
// and links the others behind it by rising start_time1. Slots with an error flag are left out.
int build_type_chain(int type) {
  g_work_driver[type] = nullptr;
  pdp_t* work = nullptr;
  auto takes_part = [type](const pdp_t& p) { return p.type == type && p.error_flag == 0; };
  for (pdp_t& p : g_drivers) {
    if (!takes_part(p)) continue;
    if (work == nullptr || time_cmp(work->end_time1, p.end_time1) < 0) work = &p;
  }
  if (work == nullptr) {
    fs_print("none type %d driver!\n", type);
    return VOL_NOTHING_USABLE;
  }
  g_work_driver[type] = work;
  work->prev_driver = work;
  work->next_driver = work;
  for (pdp_t& p : g_drivers) {
    if (&p == work || !takes_part(p)) continue;
    // Stops at the first later start, or back at work, which means the end of the ring. Slots
    // starting at 30, 10 and 20 end up as work, 10, 20, 30; equal starts keep slot order.
    pdp_t* r = work->next_driver;
    while (r != work && time_cmp(r->start_time1, p.start_time1) <= 0) r = r->next_driver;
    p.prev_driver = r->prev_driver;
    p.next_driver = r;
    // Has to precede the next line, which overwrites the r->prev_driver used here.
    r->prev_driver->next_driver = &p;
    r->prev_driver = &p;
  }
  return CORE_OK;
}

void build_all_chains() {
  for (int type = 0; type < PARTITION_TYPES; ++type) build_type_chain(type);
  ++g_generation;
}

// Returns the position of the n-th set bit, counted from 0, in the mask of present disks: with
// mask binary 1101, n 1 gives 2. Two bits belong to each channel, and the limit of 32 keeps the
// shift within the mask.
int disk_to_index(int n) {
  const int32_t channels = get_i32(g_disk_table, disk_table::CHANNEL_COUNT);
  const uint32_t present = get_u32(g_disk_table, disk_table::PRESENT_MASK);
  int seen = 0;
  int b = 0;
  for (; b < 2 * static_cast<int64_t>(channels) && b < 32; ++b) {
    if ((present >> b) & 1) {
      if (seen == n) return b;
      ++seen;
    }
  }
  fs_print("qv_get_driver_info disk number(%d) to index (%d) failed!!!!!\n", n, b);
  return -1;
}

int qv_get_driver_info(int disk, int part, uint32_t info[DRIVER_INFO_WORDS]) {
  clear_failure();
  return qv_answer(get_driver_info(disk, part, info));
}

int get_driver_info(int disk, int part, uint32_t info[DRIVER_INFO_WORDS]) {
  pdp_t* p = get_pdp(disk, part);
  if (p == nullptr) return VOL_NOT_MOUNTED;
  info[0] = static_cast<uint32_t>(p->type);
  info[1] = is_work_driver(p) ? 1 : 0;
  info[2] = p->collision_count + 2;
  info[3] = p->start_time1;
  info[4] = p->end_time1;
  info[5] = 0;
  info[6] = p->start_time2;
  info[7] = 0;
  // 2048 sectors of 512 bytes are 1 MiB, so words 8 and 9 are in MiB: 1000 clusters of 4096
  // sectors give 2000.
  info[8] = static_cast<uint32_t>(static_cast<uint64_t>(p->total_clus) * p->sec_pre_clus / 2048);
  uint32_t free_clusters = 0;
  // Clusters count as free only while start_cluster2 is 0. With 1000 clusters and current_cluster
  // 99, 900 are free; the comparison keeps the subtraction from going below zero.
  if (p->start_cluster2 == 0 && p->current_cluster + 1 < p->total_clus) {
    free_clusters = p->total_clus - 1 - p->current_cluster;
  }
  info[9] = static_cast<uint32_t>(static_cast<uint64_t>(free_clusters) * p->sec_pre_clus / 2048);
  info[10] = p->error_flag;
  if (info[1]) update_sections(p);
  // A zero start_time2 means "none yet": the first counting section below
  // the head sets word 6 instead of being compared with it.
  bool below_start_set = p->start_time2 != 0;
  const uint32_t sections = p->collision_count + 2;
  for (uint32_t i = 0; i < sections && i < static_cast<uint32_t>(MAX_SECTIONS); ++i) {
    const time_section& s = p->sections[i];
    // Section 0 is taken as it is; the others are skipped when unused or when their clusters or
    // times run backwards.
    if (i != 0 &&
        (s.start_cluster == 0 || s.start_cluster > s.end_cluster || time_cmp(s.start_time, s.end_time) > 0)) {
      continue;
    }
    uint32_t* start = &info[3];
    uint32_t* end = &info[4];
    bool start_set = true;
    // Sections that start below the current cluster widen the range in words 6 and 7, the others
    // that in words 3 and 4.
    if (s.start_cluster < p->current_cluster) {
      start = &info[6];
      end = &info[7];
      start_set = below_start_set;
      below_start_set = true;
    }
    if (!start_set || time_cmp(s.start_time, *start) < 0) *start = s.start_time;
    if (time_cmp(s.end_time, *end) > 0) *end = s.end_time;
  }
  info[11] = static_cast<uint32_t>(disk_to_index(disk));
  return CORE_OK;
}

void start_volumes(const uint32_t* shutdown) {
  shutdown_time = shutdown != nullptr ? *shutdown : 0;
  const int disks = ide_getinfo64(g_disk_table);
  // A negative answer counts as no disks, and the upper limit keeps later reads of the table
  // within its entries.
  g_disk_num = disks < 0 ? 0 : (disks > SEKTAL_MAX_DISKS ? SEKTAL_MAX_DISKS : disks);
  print_version();
  fs_print("g_disk_num = %d\n", g_disk_num);
  for (int i = 0; i < g_disk_num; ++i) {
    fs_print("DISK:%d, capa:%lld\n", i + 1,
             static_cast<long long>(get_u64(g_disk_table, disk_table::CAPACITY + 8 * i)));
  }
  init_buffers();
  for (pdp_t& p : g_drivers) {
    p.type = FREE_SLOT_TYPE;
    p.prev_driver = nullptr;
    p.next_driver = nullptr;
  }
  for (pdp_t*& work : g_work_driver) work = nullptr;
}

// Start-up reports VOL_NOTHING_USABLE when this is 0, even if partitions are mounted but flagged
// or of a type that is not counted.
int count_usable_partitions() {
  int count = 0;
  for (const pdp_t& p : g_drivers) {
    if (slot_used(p) && type_is_counted(p.type) && p.error_flag == 0) ++count;
  }
  return count;
}
