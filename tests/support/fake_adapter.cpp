/*
 * Answers the adapter's calls from partitions and recordings held in memory. The function table
 * carries no object, so its functions forward to the fake that g_fake points at, which the
 * constructor sets and the destructor clears. Opening a file or a listing allocates a small state
 * object whose address serves as the handle, counted in open_handles_ until it is closed. These
 * objects point into recordings_, so add all recordings before opening anything.
 */
#include "fake_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapt/adapt_result.h"
#include "common/le.h"

namespace {
fake_adapter* g_fake = nullptr;

constexpr civil_time UNSET = {2000, 1, 1, 0, 0, 0};

int64_t wall(civil_time t) {
  int64_t v = 0;
  wall_time_of(t, &v);
  return v;
}

int f_read_partitions(int disk, partition_pair table[PARTITIONS_PER_DISK]) {
  return g_fake ? g_fake->read_partitions(disk, table) : 1;
}
file_rec* f_fopen(const char* path, const char*) { return g_fake ? g_fake->fopen(path) : nullptr; }
size_t f_fread(void* b, size_t s, size_t c, file_rec* f) { return g_fake ? g_fake->fread(b, s, c, f) : 0; }
int f_fclose(file_rec* f) { return g_fake ? g_fake->fclose(f) : -1; }
intptr_t f_findfirst(const char* p, void* r) { return g_fake ? g_fake->findfirst(p, r) : -1; }
int f_findnext(intptr_t h, void* r) { return g_fake ? g_fake->findnext(h, r) : -1; }
int f_findclose(intptr_t h) { return g_fake ? g_fake->findclose(h) : -1; }
int f_findsuspect(intptr_t h, char* r, size_t n) { return g_fake ? g_fake->findsuspect(h, r, n) : -1; }
int f_fsuspect(file_rec* f, char* r, size_t n) { return g_fake ? g_fake->fsuspect(f, r, n) : -1; }

// The last five entries are null, so code run against this fake must not call them.
const adapter_io kIo = {f_read_partitions, f_fopen,     f_fread,       f_fclose,   f_findfirst,
                        f_findnext,        f_findclose, f_findsuspect, f_fsuspect, nullptr,
                        nullptr,           nullptr,     nullptr,       nullptr};

// The suspect text serves as flag and reason at once; a reason longer than the buffer is cut to
// fit.
int verdict(const fake_recording& r, char* reason, size_t size) {
  std::snprintf(reason, size, "%s", r.suspect.c_str());
  return r.suspect.empty() ? SUSPECT_NONE : SUSPECT_FOUND;
}
}  // namespace

// A work-directory stream leaves rec null, and fsuspect() relies on that to tell the two kinds
// apart.
struct fake_adapter::stream {
  bool work_dir = false;
  int part = 0;
  const fake_recording* rec = nullptr;
  uint64_t pos = 0;
};

// next is the index of the entry to deliver next, so the one delivered last is at next - 1, where
// findsuspect() looks.
struct fake_adapter::listing {
  std::vector<const fake_recording*> items;
  size_t next = 0;
};

// A recording from 08:00:00 to 08:30:00 of type R in cluster 26 is named
// "08.00.00-08.30.00[R][@1a][0].dav". fopen() finds the recording by the hexadecimal cluster after
// "[@", so an override without that part can be listed but not opened.
std::string fake_recording::name() const {
  if (!name_override.empty()) return name_override;
  char text[112];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d-%02d.%02d.%02d[%s][@%x][0].dav", start.hour, start.minute,
                start.second, end_hour, end_minute, end_second, type.c_str(), cluster);
  return text;
}

int64_t fake_recording::start_time() const { return wall(start); }

int64_t fake_recording::end_time() const {
  civil_time e{start.year, start.month, start.day, end_hour, end_minute, end_second};
  int64_t t = wall(e);
  // With a start at 23:50:00 and an end at 00:10:00, the end on the start's date comes out earlier
  // than the start, so it is worked out again for the following date. An end equal to the start
  // stays on the same day.
  if (t < start_time()) {
    civil_time d{};
    wall_civil(wall_midnight(t) + WALL_DAY_SECONDS, &d);
    t = wall({d.year, d.month, d.day, end_hour, end_minute, end_second});
  }
  return t;
}

void put_time_record(uint8_t* record, int offset, civil_time t) {
  const int32_t words[8] = {t.year, t.month, t.day, 0, t.hour, t.minute, t.second, 0};
  for (int i = 0; i < 8; ++i) put_i32(record, offset + 4 * i, words[i]);
}

fake_adapter::fake_adapter() { g_fake = this; }
fake_adapter::~fake_adapter() { g_fake = nullptr; }

const adapter_io& fake_adapter::io() const { return kIo; }

void fake_adapter::add_partition(int part, civil_time first, civil_time last) {
  add_partition(part, first, last, UNSET, UNSET);
}

void fake_adapter::add_partition(int part, civil_time first, civil_time last, civil_time first_below,
                                 civil_time last_below) {
  has_partition_[part] = true;
  has_work_dir_[part] = true;
  uint8_t* r = work_dirs_[part];
  std::memset(r, 0, 300);
  // Each time record takes 32 bytes, hence the step between offsets; the last one, at 268, ends
  // exactly at byte 300.
  put_time_record(r, 44, first);
  put_time_record(r, 76, last);
  put_time_record(r, 108, first);
  put_time_record(r, 140, last);
  put_time_record(r, 172, first_below);
  put_time_record(r, 204, last_below);
  put_time_record(r, 236, UNSET);
  put_time_record(r, 268, UNSET);
}

// Recordings of such a partition can still be listed and opened.
void fake_adapter::add_partition_without_work_dir(int part) {
  has_partition_[part] = true;
  has_work_dir_[part] = false;
}

fake_recording& fake_adapter::add(fake_recording r) {
  recordings_.push_back(std::move(r));
  // The reference holds only until the next add(), which may move the vector's elements.
  return recordings_.back();
}

// The disk number is ignored. Partition 2, when present, gets the pair 3000 and 1000; an absent
// one gets two zeros.
int fake_adapter::read_partitions(int, partition_pair table[PARTITIONS_PER_DISK]) {
  for (int p = 0; p < PARTITIONS_PER_DISK; ++p)
    table[p] = {has_partition_[p] ? 1000u * (p + 1) : 0u, has_partition_[p] ? 1000u : 0u};
  return 0;
}

file_rec* fake_adapter::fopen(const char* path) {
  char letter = 0;
  int part = -1;
  // Only disk letter a can be opened, and the partition number is checked before it is used as an
  // index.
  if (std::sscanf(path, "/mnt/ide%c%d", &letter, &part) != 2 || letter != 'a' || part < 0 ||
      part >= PARTITIONS_PER_DISK || !has_partition_[part])
    return nullptr;
  auto* s = new stream;
  s->part = part;
  if (std::strstr(path, "DVRWorkDirectory")) {
    if (!has_work_dir_[part]) {
      delete s;
      return nullptr;
    }
    s->work_dir = true;
  } else {
    unsigned cluster = 0;
    const char* at = std::strstr(path, "[@");
    if (!at || std::sscanf(at, "[@%x]", &cluster) != 1) {
      delete s;
      return nullptr;
    }
    // The search does not stop at a match, so if two recordings shared a cluster, the one added
    // last would be taken.
    for (const fake_recording& r : recordings_)
      if (r.partition == part && r.cluster == cluster) s->rec = &r;
    if (!s->rec || s->rec->fail_open) {
      delete s;
      return nullptr;
    }
  }
  // Counted only once nothing can refuse the open any more; each refusal above frees the stream
  // itself.
  ++open_handles_;
  return reinterpret_cast<file_rec*>(s);
}

size_t fake_adapter::fread(void* buffer, size_t size, size_t count, file_rec* f) {
  auto* s = reinterpret_cast<stream*>(f);
  if (s->work_dir) {
    // The whole record is copied whatever size and count say, so the buffer must hold 300 bytes.
    // The position does not move, and a second read gives the same bytes.
    std::memcpy(buffer, work_dirs_[s->part], 300);
    return count;
  }
  const uint64_t limit = std::min<uint64_t>(s->rec->data.size(), s->rec->fail_read_after);
  // With 1000 bytes of data, fail_read_after at 600 and the position at 512, a request for 512
  // bytes delivers 88. At or past the limit it delivers none.
  const uint64_t n = std::min<uint64_t>(size * count, limit > s->pos ? limit - s->pos : 0);
  if (n > 0) std::memcpy(buffer, s->rec->data.data() + s->pos, n);
  s->pos += n;
  // Runs after the position has moved, and also for a read that delivered nothing.
  if (on_read) on_read(s->rec->cluster, s->pos);
  // Counts whole elements as the C function does, so size must not be zero. The 88 bytes above
  // count as 88 elements of size 1 but as none of size 512.
  return n / size;
}

int fake_adapter::fclose(file_rec* f) {
  delete reinterpret_cast<stream*>(f);
  --open_handles_;
  return 0;
}

intptr_t fake_adapter::findfirst(const char* pattern, void* result) {
  // Recorded before any check, so patterns() also shows the requests that are refused below.
  patterns_.push_back(pattern);
  char letter = 0;
  int part = -1, y = 0, mo = 0, d = 0, ch = 0;
  if (std::sscanf(pattern, "/mnt/ide%c%d/%d-%d-%d/%d/", &letter, &part, &y, &mo, &d, &ch) != 6 || part < 0 ||
      part >= PARTITIONS_PER_DISK || !has_partition_[part])
    return -1;
  const int64_t day_start = wall({y, mo, d, 0, 0, 0});
  const int64_t day_end = day_start + WALL_DAY_SECONDS;
  auto* l = new listing;
  for (const fake_recording& r : recordings_) {
    // The folder number is one above the channel: 3 selects channel 2, and 0 selects every
    // channel.
    if (r.partition != part || (ch != 0 && r.channel != ch - 1)) continue;
    // Keeps recordings that start on the day or run into it. One from 23:50 to 00:10 is listed on
    // both days, while one ending exactly at midnight is left out of the next.
    if (r.start_time() < day_end && (r.start_time() >= day_start || r.end_time() > day_start))
      l->items.push_back(&r);
  }
  // Recordings with equal start times keep the order in which they were added.
  std::stable_sort(l->items.begin(), l->items.end(),
                   [](auto* a, auto* b) { return a->start_time() < b->start_time(); });
  ++open_handles_;
  const intptr_t handle = reinterpret_cast<intptr_t>(l);
  // The first entry is delivered by the same code as the later ones. When there is none,
  // findclose() frees the listing and takes back the count added above.
  if (findnext(handle, result) != 0) {
    findclose(handle);
    return -1;
  }
  return handle;
}

int fake_adapter::findnext(intptr_t handle, void* result) {
  auto* l = reinterpret_cast<listing*>(handle);
  if (l->next >= l->items.size()) return -1;
  const fake_recording& r = *l->items[l->next++];
  auto* raw = static_cast<uint8_t*>(result);
  // The result must hold 128 bytes: the name in the first 112, the start time at 112 and the size
  // at 120. Names are cut at 111 bytes, so the zeroed byte after them always ends the text.
  std::memset(raw, 0, 128);
  const std::string name = r.name();
  std::memcpy(raw, name.data(), std::min<size_t>(name.size(), 111));
  put_u64(raw, 112, static_cast<uint64_t>(r.start_time()));
  put_u64(raw, 120, r.listed_size == UINT64_MAX ? r.data.size() : r.listed_size);
  return 0;
}

int fake_adapter::findsuspect(intptr_t handle, char* reason, size_t size) {
  auto* l = reinterpret_cast<listing*>(handle);
  if (l->next == 0) return -1;
  return verdict(*l->items[l->next - 1], reason, size);
}

int fake_adapter::fsuspect(file_rec* f, char* reason, size_t size) {
  auto* s = reinterpret_cast<stream*>(f);
  return s->rec ? verdict(*s->rec, reason, size) : -1;
}

int fake_adapter::findclose(intptr_t handle) {
  delete reinterpret_cast<listing*>(handle);
  --open_handles_;
  return 0;
}
