#include "common/local_zone.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {
constexpr int64_t DAY = 86400;
constexpr int64_t HOUR = 3600;
// Every offset from UTC a zone has used lies within this reach.
constexpr int64_t OFFSET_REACH = 26 * HOUR;
// Offsets are sampled this far apart around a day; zones keep an offset
// far longer than that.
constexpr int64_t PROBE_STEP = 3 * HOUR;
constexpr int MAX_OFFSETS = 4;
constexpr int CACHED_DAYS = 16;
constexpr const char* ZONE_FILE = "/etc/localtime";

// What names the zone: TZ and the file glibc reads when TZ is unset.
struct zone_identity {
  bool tz_set = false;
  std::string tz;
  bool file_found = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};

  bool operator==(const zone_identity& o) const {
    return tz_set == o.tz_set && tz == o.tz && file_found == o.file_found && dev == o.dev && ino == o.ino &&
           size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

zone_identity current_identity() {
  zone_identity id;
  if (const char* tz = std::getenv("TZ")) {
    id.tz_set = true;
    id.tz = tz;
  }
  struct stat st {};
  if (stat(ZONE_FILE, &st) == 0) {
    id.file_found = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
  }
  return id;
}

std::once_flag g_zone_once;
std::mutex g_identity_mutex;
zone_identity g_identity;
// Bumped when the zone is looked up again; day caches of older ones are stale.
std::atomic<unsigned> g_generation{1};

void look_up_zone() {
  std::call_once(g_zone_once, [] {
    std::lock_guard<std::mutex> lock(g_identity_mutex);
    g_identity = current_identity();
    tzset();
  });
}

// Days since 1970-01-01 of a Gregorian date, month 1..12.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The local fields counted as seconds as if the zone were UTC.
int64_t wall_seconds(const local_fields& f) {
  const int64_t month0 = static_cast<int64_t>(f.month) - 1;
  const int64_t year = f.year + floor_div(month0, 12);
  const int64_t month = month0 - floor_div(month0, 12) * 12 + 1;
  return (days_from_civil(year, month, 1) + f.day - 1) * DAY + static_cast<int64_t>(f.hour) * HOUR +
         static_cast<int64_t>(f.minute) * 60 + f.second;
}

bool fields_at(int64_t t, local_fields* out) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return false;  // keeps the zone once it is loaded
  *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

// Local wall seconds minus t: the zone's offset at instant t.
bool offset_at(int64_t t, int64_t* offset) {
  local_fields f{};
  if (!fields_at(t, &f)) return false;
  *offset = wall_seconds(f) - t;
  return true;
}

// The distinct offsets in force at any instant whose wall time may fall on
// one local day; a single one on every day without a change.
struct day_offsets {
  int64_t day = 0;
  unsigned generation = 0;  // 0: empty
  int count = 0;            // 0: the zone cannot convert this day
  int64_t offsets[MAX_OFFSETS] = {};
};

void sample_day(int64_t day, day_offsets* d) {
  d->day = day;
  d->count = 0;
  for (int64_t t = day * DAY - OFFSET_REACH; t <= (day + 1) * DAY + OFFSET_REACH; t += PROBE_STEP) {
    int64_t offset = 0;
    if (!offset_at(t, &offset)) {
      d->count = 0;
      return;
    }
    bool seen = false;
    for (int i = 0; i < d->count; ++i) seen = seen || d->offsets[i] == offset;
    if (!seen && d->count < MAX_OFFSETS) d->offsets[d->count++] = offset;
  }
}

const day_offsets& offsets_of_day(int64_t day) {
  thread_local day_offsets cache[CACHED_DAYS];
  const unsigned generation = g_generation.load(std::memory_order_acquire);
  day_offsets& d = cache[static_cast<uint64_t>(day) % CACHED_DAYS];
  if (d.generation != generation || d.day != day) {
    sample_day(day, &d);
    d.generation = generation;
  }
  return d;
}
}  // namespace

bool local_to_calendar(const local_fields& local, int64_t* out) {
  look_up_zone();
  const int64_t wall = wall_seconds(local);
  const day_offsets& d = offsets_of_day(floor_div(wall, DAY));
  if (d.count == 0) return false;
  if (d.count == 1) {
    *out = wall - d.offsets[0];
    return true;
  }
  // A day with a change: the earliest instant that shows this wall time.
  bool found = false;
  int64_t largest_offset = d.offsets[0];
  for (int i = 0; i < d.count; ++i) {
    const int64_t t = wall - d.offsets[i];
    int64_t offset = 0;
    if (!offset_at(t, &offset)) return false;
    if (offset == d.offsets[i] && (!found || t < *out)) {
      *out = t;
      found = true;
    }
    if (d.offsets[i] > largest_offset) largest_offset = d.offsets[i];
  }
  if (found) return true;
  // Skipped by a change forward: count it with the offset in force before.
  int64_t before = 0;
  if (!offset_at(wall - largest_offset, &before)) return false;
  *out = wall - before;
  return true;
}

bool calendar_to_local(int64_t t, local_fields* out) {
  look_up_zone();
  return fields_at(t, out);
}

bool local_zone_refresh() {
  look_up_zone();
  std::lock_guard<std::mutex> lock(g_identity_mutex);
  zone_identity now = current_identity();
  if (now == g_identity) return false;
  g_identity = std::move(now);
  tzset();
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  return true;
}
