// Whether a listed or opened recording is suspect, and why.
#include <cstdio>
#include <cstring>

#include "file/dir.h"
#include "file/file_rec.h"
#include "file/recording_check.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/sections.h"
#include "adapt/stream_rec.h"

namespace {
// The text into reason, cut to size - 1 characters, as "%s" would; a listing
// asks once per recording, so without the cost of a formatted call.
void copy_reason(char* reason, size_t size, const char* text) {
  // A null reason or a zero size is accepted and copies nothing. Without the size test, size - 1
  // would wrap to the largest size_t and the copy would no longer be bounded.
  if (!reason || size == 0) return;
  // One byte is kept for the NUL: with a size of 8, a text of 20 characters is cut to 7 and the
  // NUL lands in reason[7].
  const size_t n = strnlen(text, size - 1);
  std::memcpy(reason, text, n);
  reason[n] = '\0';
}

// Judges a recording by its first item alone: one that cannot be read and one that is not
// plausible both give SUSPECT_FOUND. The callers hold the file system lock. For a plausible
// recording why stays empty unless the check wrote to it.
int suspect_of(pdp_t* pdp, uint32_t first_clus, char* reason, size_t size) {
  char why[SUSPECT_REASON_BYTES] = "";
  dir_item_t first;
  int result = SUSPECT_NONE;
  if (get_dir_item_info(pdp, first_clus, &first) != CORE_OK) {
    std::snprintf(why, sizeof why, "its first item at cluster %u cannot be read", first_clus);
    result = SUSPECT_FOUND;
  } else if (!recording_is_plausible(pdp, first, why, sizeof why)) {
    result = SUSPECT_FOUND;
  }
  copy_reason(reason, size, why);
  return result;
}
}  // namespace

int qv_findsuspect(intptr_t handle, char* reason, size_t size) {
  auto* f = reinterpret_cast<file_rec*>(handle);
  // The handle is only a number from the caller, so the table lookup has to come before any field
  // is read through it. A record of an earlier generation is refused too, and reason is left
  // untouched.
  if (!file_rec_in_table(f) || f->generation != fs_generation() || f->mode == FILE_MODE_FREE ||
      f->kind != KIND_RECORDING || stream_of(f)->listed_cluster == 0)
    return SUSPECT_NO_SUCH;
  fs_lock();
  const int result = suspect_of(f->pdp, stream_of(f)->listed_cluster, reason, size);
  fs_unlock();
  return result;
}

int qv_partition_suspect(int disk, int part, char* reason, size_t size) {
  const pdp_t* p = get_pdp(disk, part);
  if (!p) return SUSPECT_NO_SUCH;
  copy_reason(reason, size, p->suspect);
  // The stored text doubles as the flag: an empty one means there is no doubt about the partition.
  return p->suspect[0] != '\0' ? SUSPECT_FOUND : SUSPECT_NONE;
}

namespace {
void time_text(uint32_t t, char* text, size_t size) {
  // Years are held from 2000, so 24 prints as 2024. A value that is no date is shown raw in hex,
  // since its fields would mislead.
  if (time_is_valid(t)) {
    std::snprintf(text, size, "%04u-%02u-%02u %02u:%02u:%02u", time_year(t) + 2000, time_month(t),
                  time_day(t), time_hour(t), time_minute(t), time_second(t));
  } else {
    std::snprintf(text, size, "0x%08x, which is no date", t);
  }
}

// The first section entry that holds clusters but whose times the search
// cannot use, described in why; false when there is none.
bool damaged_section(pdp_t* p, char* why, size_t size) {
  if (p->sections == nullptr || p->current_cluster == 0) return false;
  // Both refreshes come before the loop, which reads the section table and its length.
  refresh_start_time2(p);
  update_sections(p);
  for (uint32_t i = 0; i < sections_in_use(p); ++i) {
    const time_section& s = p->sections[i];
    // The cluster range includes both ends: 10 to 10 is one cluster, while 10 to 9 holds none and
    // is skipped.
    if (s.start_cluster == 0 || s.start_cluster > s.end_cluster) continue;
    if (time_is_valid(s.start_time) && section_searchable(s)) continue;
    char start[48], end[48];
    time_text(s.start_time, start, sizeof start);
    time_text(s.end_time, end, sizeof end);
    if (!time_is_valid(s.start_time)) {
      std::snprintf(why, size, "time section %u (clusters %u to %u) starts at %s", i + 1, s.start_cluster,
                    s.end_cluster, start);
    } else {
      std::snprintf(why, size, "time section %u (clusters %u to %u) starts at %s, after its end at %s", i + 1,
                    s.start_cluster, s.end_cluster, start, end);
    }
    return true;
  }
  return false;
}
}  // namespace

int qv_damaged_section(int disk, int part, char* reason, size_t size) {
  fs_lock();
  // The lookup is made under the lock because damaged_section refreshes the partition's sections.
  // The text is gathered in a local buffer, so the caller's memory is written only after the lock
  // is released.
  pdp_t* p = get_pdp(disk, part);
  char why[SUSPECT_REASON_BYTES] = "";
  const int result = !p                                    ? SUSPECT_NO_SUCH
                     : damaged_section(p, why, sizeof why) ? SUSPECT_FOUND
                                                           : SUSPECT_NONE;
  fs_unlock();
  copy_reason(reason, size, why);
  return result;
}

int qv_fsuspect(file_rec* stream, char* reason, size_t size) {
  // A recording open for writing gives SUSPECT_NO_SUCH; only a reading stream with a first cluster
  // is judged.
  if (!file_rec_in_table(stream) || stream->generation != fs_generation() || stream->mode != FILE_MODE_READ ||
      stream->kind != KIND_RECORDING || stream->first_cluster == 0)
    return SUSPECT_NO_SUCH;
  fs_lock();
  const int result = suspect_of(stream->pdp, stream->first_cluster, reason, size);
  fs_unlock();
  return result;
}
