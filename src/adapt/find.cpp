// Listings: the days of a partition and the recordings of a channel on a day.
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapt/adapt_result.h"
#include "adapt/calendar_time.h"
#include "adapt/day_map.h"
#include "adapt/find_result_layout.h"
#include "adapt/path_name.h"
#include "common/le.h"
#include "common/core_failure.h"
#include "common/print.h"
#include "file/day_listing.h"
#include "file/dir.h"
#include "file/file_read.h"
#include "file/file_rec.h"
#include "core_result.h"
#include "file/index.h"
#include "file/scan_read_ahead.h"
#include "qv.h"
#include "qv_host.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "adapt/stream_rec.h"

namespace fr = find_result_layout;

namespace {

constexpr size_t DAY_PATTERN_CHARS = 13;  // "/idexx/xxxx-*"
constexpr size_t DAY_READ_AHEAD = 512;    // file starts whose items are read at a time

// Clears the whole record first, so a day entry carries zeros in every field but its name. A name
// too long for the field is cut and still terminated.
void write_name(uint8_t* result, const char* name) {
  std::memset(result, 0, fr::RECORD_SIZE);
  std::snprintf(reinterpret_cast<char*>(result + fr::NAME), fr::NAME_BYTES, "%s", name);
}

// Bytes of a recording's stream: every data sector after the header.
uint64_t recording_stream_bytes(const dir_item_t& first, uint32_t sec_pre_clus) {
  uint64_t sectors = file_length_sectors(first.item_num, first.end_length, sec_pre_clus);
  // The comparison guards the unsigned subtraction, which would wrap to a huge size if the header
  // were longer than the file. With 1000 sectors and a header of 8, the stream has 992 sectors.
  return sectors > first.head_length ? (sectors - first.head_length) * SECTOR_BYTES : 0;
}

int next_recording(file_rec* f, uint8_t* result) {
  dir_item_t item;
  const uint32_t clus = next_day_file(f, &item);
  if (clus == 0) return ADAPT_FAILED;
  // format_recording_name is given no buffer size, so this compile-time check is what ensures that
  // the longest name and its terminator fit.
  static_assert(RECORDING_NAME_CHARS < fr::NAME_BYTES);
  std::memset(result, 0, fr::RECORD_SIZE);
  format_recording_name(reinterpret_cast<char*>(result + fr::NAME), item.start_time, item.end_time,
                        dir_item_record_type(&item), clus, item.repeat, dir_item_media(&item) != 0);
  put_u64(result, fr::START, static_cast<uint64_t>(packed_to_calendar(item.start_time)));
  put_u64(result, fr::SIZE_BYTES, recording_stream_bytes(item, f->pdp->sec_pre_clus));
  stream_of(f)->listed_cluster = clus;
  return ADAPT_OK;
}

int next_day(file_rec* f, uint8_t* result, bool first) {
  uint32_t day;
  // target_time is the cursor of a day listing: the search gives the first marked day after it, or
  // the very first when first is set. With the 3rd and 7th marked, the calls return the 3rd, the
  // 7th, then fail. A failure leaves the cursor alone, so asking again fails again.
  if (!day_map_next(stream_of(f)->day_map, f->target_time, first, &day)) return ADAPT_FAILED;
  f->target_time = day;
  char name[16];
  std::snprintf(name, sizeof name, "%04u-%02u-%02u", time_year(day) + 2000, time_month(day), time_day(day));
  write_name(result, name);
  return ADAPT_OK;
}

// Marks the day of a file start; counts in *bad a start that is no date.
void mark_file_start(pdp_t* pdp, uint8_t* map, uint32_t clus, uint32_t* bad) {
  uint32_t start;
  // A start whose item cannot be read is passed over: it is neither marked nor counted as bad.
  if (get_dir_item_time(pdp, clus, &start) != CORE_OK) return;
  if (time_is_valid(start)) {
    day_map_mark(map, start);
  } else {
    ++*bad;
  }
}

bool is_file_start(pdp_t* pdp, uint32_t clus) {
  uint8_t byte;
  if (get_index_item_info(pdp, clus, &byte) != CORE_OK) return false;
  uint8_t state = index_state(byte);
  // Both states count as a file start; an index entry that cannot be read counts as none.
  return state == index_byte::STATE_FIRST || state == index_byte::STATE_FIRST_SECOND;
}

// Marks the day of every file start: the current cycle from rev_clus to the
// write head, then the older recordings from start_cluster2 to end_cluster2.
uint32_t walk_file_starts(pdp_t* pdp, uint8_t* map) {
  uint32_t bad = 0;
  uint32_t clus = 0;
  std::vector<uint32_t> run(DAY_READ_AHEAD);
  // clus is the last start handled, and each search goes on after it. Batches are used while they
  // yield anything; when one comes back empty, the single search below either finds the next start
  // or ends this part of the walk.
  for (;;) {
    // As many file starts as the index copy gives at once, their items read
    // ahead together.
    const size_t n = next_clus_run(pdp, NEXT_ANY_FILE_CLUS, clus, 0, 0, run.data(), run.size());
    if (n > 0) {
      read_ahead_items(pdp, run.data(), n);
      for (size_t i = 0; i < n; ++i) mark_file_start(pdp, map, run[i], &bad);
      clus = run[n - 1];
      continue;
    }
    uint32_t found;
    if (next_clus(pdp, NEXT_ANY_FILE_CLUS, clus, 0, &found, 0) != CORE_OK) {
      // The first failed search moves on to the older part, a second one ends the walk. With
      // start_cluster2 at 500, a failure at 320 jumps to 500; the next failure finds clus at 500
      // or above and returns.
      if (clus >= pdp->start_cluster2) return bad;
      clus = pdp->start_cluster2;
      // The scan resumes after start_cluster2; a file may start on it.
      if (clus <= pdp->total_clus && is_file_start(pdp, clus)) mark_file_start(pdp, map, clus, &bad);
      continue;
    }
    // A result beyond the partition ends the walk, and so does one that does not move forward,
    // which would otherwise repeat forever.
    if (found > pdp->total_clus || found <= clus) return bad;
    mark_file_start(pdp, map, found, &bad);
    clus = found;
  }
}

intptr_t first_recording(const char* pattern, uint8_t* result) {
  recording_path path;
  if (!parse_listing_path(pattern, &path)) return ADAPT_NO_LISTING;
  pdp_t* pdp = get_pdp(path.partition.disk, path.partition.part);
  if (!pdp) {
    fs_print("No such driver!\n");
    return ADAPT_NO_LISTING;
  }
  file_rec* f = alloc_stream_rec();
  if (!f) {
    fs_print("qv_findfirst() Get the Handle error!\n");
    return ADAPT_NO_LISTING;
  }
  // Packed years count from 2000, so the path's 2024 is packed as 24. The time of day is zero: the
  // listing is for the whole day.
  const uint32_t day = pack_time(path.day.year - 2000, path.day.month, path.day.day, 0, 0, 0);
  // A handle is given out only with its first result already filled in, so a day without
  // recordings returns no handle and the record is closed here.
  if (!open_day_listing(f, pdp, path.channel, day) || next_recording(f, result) != ADAPT_OK) {
    file_close(f);
    return ADAPT_NO_LISTING;
  }
  return reinterpret_cast<intptr_t>(f);
}

intptr_t first_day(const char* from_ide, uint8_t* result) {
  const char* slash = std::strchr(from_ide + 1, '/');
  // The partition name runs from after the slash to the next one or to the end: "/idea1/2024-*"
  // gives "idea1", 5 characters.
  size_t length = slash ? static_cast<size_t>(slash - from_ide - 1) : std::strlen(from_ide + 1);
  file_rec* f = alloc_stream_rec();
  if (!f) {
    fs_print("qv_findfirst() Get the Handle error!\n");
    return ADAPT_NO_LISTING;
  }
  f->mode = FILE_MODE_READ;  // held while the partition is looked up and walked
  partition_name name;
  pdp_t* pdp = parse_partition_part({from_ide + 1, length}, &name) ? get_pdp(name.disk, name.part) : nullptr;
  if (!pdp) {
    fs_print("No such driver!\n");
    file_close(f);
    return ADAPT_NO_LISTING;
  }
  f->pdp = pdp;
  stream_of(f)->day_map = day_map_new();
  // The whole partition is walked once, here. Later qv_findnext calls only read the bitmap, so
  // they touch no index or items.
  walk_file_starts(pdp, stream_of(f)->day_map);
  // This kind is what makes qv_findnext step through days and qv_findclose free the bitmap.
  f->kind = KIND_DAY_LISTING;
  f->target_time = 0;
  if (next_day(f, result, true) != ADAPT_OK) {
    // The bitmap belongs to the listing and is freed before the record is given back; clearing the
    // pointer keeps the record from referring to freed memory.
    day_map_free(stream_of(f)->day_map);
    stream_of(f)->day_map = nullptr;
    file_close(f);
    return ADAPT_NO_LISTING;
  }
  return reinterpret_cast<intptr_t>(f);
}

// A live listing handle of this generation, or nullptr.
file_rec* listing_of(intptr_t handle) {
  auto* f = reinterpret_cast<file_rec*>(handle);
  // The handle is just a number from the caller turned into a pointer, so it is checked before
  // mode is read through it.
  if (!check_file_handle(f, SRC_ADAPT, __LINE__) || f->mode == FILE_MODE_FREE) return nullptr;
  return f;
}

}  // namespace

bool qv_lists_days(const char* pattern) {
  const char* s = std::strstr(pattern, "/ide");
  return s && std::strlen(s) <= DAY_PATTERN_CHARS;
}

bool qv_path_partition_mounted(const char* path) {
  const char* s = std::strstr(path, "/ide");
  if (!s) return false;
  const char* end = std::strchr(s + 1, '/');
  size_t length = end ? static_cast<size_t>(end - s - 1) : std::strlen(s + 1);
  partition_name name;
  return parse_partition_part({s + 1, length}, &name) && get_pdp(name.disk, name.part) != nullptr;
}

intptr_t qv_findfirst(const char* pattern, void* result) {
  clear_failure();
  fs_lock();
  intptr_t handle = ADAPT_NO_LISTING;
  const char* s = nullptr;
  // strnlen stops just past the limit, so strstr runs only on a pattern known to end within
  // MAX_PATH_CHARS.
  if (pattern && result && strnlen(pattern, MAX_PATH_CHARS + 1) <= MAX_PATH_CHARS) {
    s = std::strstr(pattern, "/ide");
  }
  if (!s) {
    fs_print("No such driver!\n");
  } else if (!qv_lists_days(pattern)) {
    handle = first_recording(pattern, static_cast<uint8_t*>(result));
  } else {
    handle = first_day(s, static_cast<uint8_t*>(result));
  }
  fs_unlock();
  return handle;
}

int qv_count_bad_start_times(int disk, int part) {
  fs_lock();
  pdp_t* pdp = get_pdp(disk, part);
  // -1 means that the partition was not found, which keeps it apart from a count of 0.
  int count = -1;
  if (pdp) {
    uint8_t* map = day_map_new();
    // Only the count is wanted; the bitmap is there because the walk marks days as it goes, and it
    // is thrown away.
    count = static_cast<int>(walk_file_starts(pdp, map));
    day_map_free(map);
  }
  fs_unlock();
  return count;
}

int qv_findnext(intptr_t handle, void* result) {
  clear_failure();
  file_rec* f = listing_of(handle);
  // The end of a listing and an unusable handle give the same ADAPT_FAILED, so the result alone
  // does not tell them apart.
  if (!f || !result) return ADAPT_FAILED;
  if (f->kind == KIND_RECORDING) return next_recording(f, static_cast<uint8_t*>(result));
  if (f->kind == KIND_DAY_LISTING && stream_of(f)->day_map)
    return next_day(f, static_cast<uint8_t*>(result), false);
  return ADAPT_FAILED;
}

int qv_findclose(intptr_t handle) {
  auto* f = reinterpret_cast<file_rec*>(handle);
  // The table check comes first, so no field is read through a pointer that is not a record. A
  // record of another generation, or one already free, keeps its bitmap pointer untouched.
  if (file_rec_in_table(f) && f->generation == fs_generation() && f->mode != FILE_MODE_FREE &&
      f->kind == KIND_DAY_LISTING) {
    day_map_free(stream_of(f)->day_map);
    stream_of(f)->day_map = nullptr;
  }
  // Runs for whatever handle was passed, so file_close decides the result for recording listings
  // and stale handles too.
  return file_close(f) == CORE_OK ? ADAPT_OK : ADAPT_FAILED;
}
