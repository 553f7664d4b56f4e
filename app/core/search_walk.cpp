/*
 * Lists the recordings of one disk that touch a time window, a page at a time. begin_search resets
 * the context, reads the partition table and opens the first overlapping partition; fetch_entries
 * then drives find_next_recording through a day's listing, and moves to the next day, partition
 * and channel as each runs out. The position lives in search_context, including the open listing,
 * so a later fetch goes on where a full page stopped. Steps return 1 to continue, 2 for a finished
 * day and 0 for the end of the walk.
 */
#include "core/search_walk.h"

#include <cstdio>
#include <cstring>

#include "adapt/adapt_result.h"
#include "adapt/work_dir_layout.h"
#include "common/le.h"
#include "core/wall_time.h"
#include "core/recording_name.h"

namespace {
namespace wd = work_dir_layout;
// Time records of the work directory: the earliest start and latest end
// above the write head (words 3, 4: offsets 44, 76) and below it (words 6,
// 7: offsets 172, 204).
constexpr int WORD3_RECORD = wd::time_offset(wd::START);
constexpr int WORD4_RECORD = wd::time_offset(wd::END);
constexpr int WORD6_RECORD = wd::time_offset(wd::SECTION2_START);
constexpr int WORD7_RECORD = wd::time_offset(wd::SECTION2_END);
static_assert(WORD3_RECORD == 44 && WORD4_RECORD == 76 && WORD6_RECORD == 172 && WORD7_RECORD == 204);

const adapter_io& io_of(const search_context& c) { return c.io ? *c.io : core_adapter_io(); }

civil_time time_record(const uint8_t* record, int offset) {
  return {get_i32(record, offset + wd::T_YEAR),   get_i32(record, offset + wd::T_MONTH),
          get_i32(record, offset + wd::T_DAY),    get_i32(record, offset + wd::T_HOUR),
          get_i32(record, offset + wd::T_MINUTE), get_i32(record, offset + wd::T_SECOND)};
}

// A packed time of 0 (no time) shows as 2000-01-01 00:00:00.
bool time_record_set(const civil_time& t) {
  return !(t.year == 2000 && t.month == 1 && t.day == 1 && t.hour == 0 && t.minute == 0 && t.second == 0);
}

// Disk 0 is 'a', so disk 1, partition 2 is found under /mnt/ideb2.
char disk_letter(int disk) { return static_cast<char>('a' + disk); }

// Both bounds belong to the window: a recording that ends exactly at query_start still matches.
bool in_window(const search_context& c, int64_t t) { return t >= c.query_start && t <= c.query_end; }

// Fills the slot from a listing record; false when the entry is to be
// skipped: a name or start that is no valid time, or a recording that
// began on an earlier day this walk lists on this partition (it is
// reported from its own day directory there).
bool fill_entry(const search_context& c, const uint8_t* raw, recording_entry* e, int64_t* start,
                int64_t* end) {
  *e = recording_entry{};
  // The slot is filled before the checks below, so a false return leaves it half filled. That does
  // no harm because the caller raises count only for a match, and the next record overwrites the
  // slot.
  e->result = find_result_decode(raw);
  e->disk = c.disk;
  e->partition = c.partition;
  e->channel = c.channel;
  name_times nt{};
  if (!parse_name_times(e->result.name, &nt)) return false;
  civil_time s{};
  if (!wall_civil(e->result.start, &s) || !valid_civil_time(s)) return false;
  const int64_t start_day = wall_midnight(e->result.start);
  // With a walk over days 3 to 5, the listing of day 4 skips a recording begun on day 3 but keeps
  // one begun on day 2, since day 2 is not walked here and nothing else would report it.
  if (start_day < c.current_day && start_day >= c.first_day) return false;

  // The end is on the start's date, or the next one when its time of day
  // comes before the start's.
  civil_time en{s.year, s.month, s.day, nt.end_hour, nt.end_minute, nt.end_second};
  // A start at 23:50:00 gives 85800 and an end at 00:10:00 gives 600, so the end moves to the next
  // date. Equal times stay on one date and give a length of zero.
  const int start_of_day = s.hour * 3600 + s.minute * 60 + s.second;
  const int end_of_day = nt.end_hour * 3600 + nt.end_minute * 60 + nt.end_second;
  if (end_of_day < start_of_day) {
    civil_time d{};
    // Going through wall_civil carries the date over month and year ends.
    if (!wall_civil(start_day + WALL_DAY_SECONDS, &d)) return false;
    en.year = d.year;
    en.month = d.month;
    en.day = d.day;
  }
  if (!wall_time_of(en, end)) return false;
  *start = e->result.start;

  e->start_year = s.year;
  e->start_month = s.month;
  e->start_day = s.day;
  e->start_hour = s.hour;
  e->start_minute = s.minute;
  e->start_second = s.second;
  e->end_year = en.year;
  e->end_month = en.month;
  e->end_day = en.day;
  e->end_hour = en.hour;
  e->end_minute = en.minute;
  e->end_second = en.second;
  return true;
}
}  // namespace

// The first pair of records counts even when it reads 2000-01-01 00:00:00; the second pair is left
// out in that case. A record that is no valid time is passed over, so the result is false only
// when no start or no end remains.
bool work_dir_period(const uint8_t record[WORK_DIR_BYTES], int64_t* first, int64_t* last) {
  bool have_first = false, have_last = false;
  auto consider = [&](int offset, bool always, bool earliest) {
    const civil_time t = time_record(record, offset);
    if (!always && !time_record_set(t)) return;
    int64_t v = 0;
    if (!wall_time_of(t, &v)) return;  // not a valid date and time
    bool& have = earliest ? have_first : have_last;
    int64_t& out = earliest ? *first : *last;
    if (!have || (earliest ? v < out : v > out)) out = v;
    have = true;
  };
  consider(WORD3_RECORD, true, true);
  consider(WORD6_RECORD, false, true);
  consider(WORD4_RECORD, true, false);
  consider(WORD7_RECORD, false, false);
  return have_first && have_last;
}

// The search begins at c.partition itself, so a caller that is done with a partition must raise it
// first. Success leaves the record in work_dir and the days to walk in the context; failure leaves
// partition at PARTITIONS_PER_DISK.
int open_next_partition(search_context& c) {
  if (c.partition >= PARTITIONS_PER_DISK) return -3;
  if (c.partition < 0) c.partition = 0;
  const adapter_io& io = io_of(c);
  for (; c.partition < PARTITIONS_PER_DISK; ++c.partition) {
    if (c.partitions[c.partition].size == 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/mnt/ide%c%d/DVRWorkDirectory", disk_letter(c.disk), c.partition);
    file_rec* f = io.fopen(path, "rb");
    if (!f) continue;
    // The record is read as one item, so a file that is too short gives 0 and the partition is
    // passed over.
    const size_t got = io.fread(c.work_dir, WORK_DIR_BYTES, 1, f);
    io.fclose(f);
    int64_t first = 0, last = 0;
    if (got == 0 || !work_dir_period(c.work_dir, &first, &last)) continue;
    if (first > c.query_end || last < c.query_start) continue;
    const int64_t first_day = wall_midnight(first), last_day = wall_midnight(last);
    const int64_t query_start_day = wall_midnight(c.query_start), query_end_day = wall_midnight(c.query_end);
    // The days walked are those common to both periods: a partition holding days 2 to 9 and a
    // query for days 5 to 20 give days 5 to 9.
    c.first_day = c.current_day = first_day > query_start_day ? first_day : query_start_day;
    c.last_day = last_day < query_end_day ? last_day : query_end_day;
    return 0;
  }
  return -1;
}

int find_next_recording(search_context& c) {
  if (c.partition >= PARTITIONS_PER_DISK || c.count >= static_cast<int>(c.page.size())) return 2;
  const adapter_io& io = io_of(c);
  uint8_t raw[find_result_layout::RECORD_SIZE] = {};
  if (find_handle_open(c.find_handle)) {
    // A failed findnext ends the day. With the handle back at 0 the next call opens a listing for
    // current_day, so the caller has to advance the day or partition first, or the same directory
    // is listed again.
    if (io.findnext(c.find_handle, raw) != ADAPT_OK) {
      io.findclose(c.find_handle);
      c.find_handle = 0;
      return 2;
    }
  } else {
    civil_time day{};
    if (!wall_civil(c.current_day, &day)) return 2;
    char pattern[96];
    // Directories number channels from 1: channel 0 is listed under 001.
    std::snprintf(pattern, sizeof pattern, "/mnt/ide%c%d/%4d-%02d-%02d/%03d/*", disk_letter(c.disk),
                  c.partition, day.year, day.month, day.day, c.channel + 1);
    // findfirst already delivers a record, which goes through the same checks below as one from
    // findnext.
    const intptr_t handle = io.findfirst(pattern, raw);
    if (!find_handle_open(handle)) {
      c.find_handle = 0;
      return 2;
    }
    c.find_handle = handle;
  }
  recording_entry& slot = c.page[c.count];
  int64_t start = 0, end = 0;
  if (fill_entry(c, raw, &slot, &start, &end) && name_matches_type(slot.result.name, c.type_letter) &&
      (in_window(c, start) || in_window(c, end))) {
    // The adapter may lack findsuspect. The text is emptied unless something was found, because
    // bar_of_entry takes any text here as a sign of a suspect recording.
    if (!io.findsuspect || io.findsuspect(c.find_handle, slot.suspect, sizeof slot.suspect) != SUSPECT_FOUND)
      slot.suspect[0] = '\0';
    ++c.count;
  }
  return 1;
}

// The channel is raised before use, so the walk goes on after the one begin_search was given and
// ends past MAX_CHANNEL_INDEX. The partition table is kept, as it belongs to the disk and not the
// channel.
int next_channel(search_context& c) {
  const adapter_io& io = io_of(c);
  for (;;) {
    if (!c.all_channels) return 0;
    if (++c.channel > MAX_CHANNEL_INDEX) return 0;
    std::memset(c.work_dir, 0, sizeof c.work_dir);
    if (find_handle_open(c.find_handle)) io.findclose(c.find_handle);
    c.find_handle = 0;
    c.partition = 0;
    if (open_next_partition(c) == 0) return find_next_recording(c);
  }
}

int fetch_entries(search_context& c) {
  c.count = 0;
  // A released context has an empty page and yields 0 here.
  if (c.page_size <= 0 || static_cast<int>(c.page.size()) < c.page_size) return 0;
  int state = 1;
  for (;;) {
    if (state == 1) {
      state = find_next_recording(c);
    } else if (state == 2) {
      // last_day is itself walked, hence the comparison with <=.
      if (c.partition < PARTITIONS_PER_DISK && c.current_day + WALL_DAY_SECONDS <= c.last_day) {
        c.current_day += WALL_DAY_SECONDS;
        state = find_next_recording(c);
      } else {
        ++c.partition;
        state = open_next_partition(c) < 0 ? next_channel(c) : find_next_recording(c);
      }
    } else {
      // State 0 comes only from next_channel. Another fetch after that returns 0 entries again,
      // since partition is still past the last one.
      return c.count;
    }
    if (c.count >= c.page_size) return c.count;
  }
}

int begin_search(int page_size, int64_t query_start, int64_t query_end, int disk, search_context& c,
                 int channel, char type_letter) {
  // all_channels and io are not reset, so the caller sets them beforehand. An open listing must be
  // released before this call, because find_handle is overwritten without being closed.
  c.disk = disk;
  c.query_start = query_start;
  c.query_end = query_end;
  c.channel = channel;
  c.page_size = page_size;
  c.page.assign(page_size > 0 ? page_size : 0, recording_entry{});
  c.count = 0;
  c.type_letter = type_letter;
  std::memset(c.work_dir, 0, sizeof c.work_dir);
  c.partition = 0;
  c.find_handle = 0;
  c.current_day = c.first_day = c.last_day = 0;
  std::memset(c.partitions, 0, sizeof c.partitions);
  io_of(c).read_partitions(disk, c.partitions);  // a bad table leaves sizes 0
  // The result can be ignored: when no partition fits, partition is past the last one and
  // fetch_entries moves on to the next channel.
  open_next_partition(c);
  return fetch_entries(c);
}

void release_search(search_context& c) {
  if (find_handle_open(c.find_handle)) io_of(c).findclose(c.find_handle);
  c.find_handle = 0;
  c.page.clear();
  // clear alone would keep the buffer's capacity.
  c.page.shrink_to_fit();
  c.count = 0;
}
