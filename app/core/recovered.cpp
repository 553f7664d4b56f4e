/*
 * Turns what the core's recover scan reports into host-owned records, then into names, folders and
 * search entries, and reads their bytes back cluster by cluster. The scan hands each find to a
 * callback that copies it into a vector; a search filters that vector, and an entry made from a
 * record keeps a pointer to it. The reader walks the record's cluster runs with a position that
 * read and seek share, so both must leave it pointing at the same kind of place.
 */
#include "core/recovered.h"

#include <algorithm>
#include <cstdio>

#include "common/packed_time.h"
#include "core/recording_name.h"
#include "core/search_request.h"

namespace {
constexpr int PARTITIONS = 4;
constexpr size_t SECTOR = 512;

struct scan_target {
  int disk;
  int partition;
  std::vector<recovered_recording>* out;
};

// Called by qv_recover_scan for each find. Both the info and the runs are copied, so the record
// does not depend on the scan's own buffers after the call.
void collect(const qv_recovered* info, const qv_cluster_run* runs, uint32_t count, void* context) {
  auto* t = static_cast<scan_target*>(context);
  recovered_recording r;
  r.disk = t->disk;
  r.partition = t->partition;
  r.info = *info;
  r.runs.assign(runs, runs + count);
  t->out->push_back(std::move(r));
}

const char* type_letter(uint32_t record_type) {
  static const char* const letters[] = {"R", "A", "M", "C", "H"};
  // A type beyond the table is shown as R instead of indexing past its end.
  return record_type < 5 ? letters[record_type] : "R";
}
}  // namespace

std::vector<recovered_recording> scan_recovered_partition(int disk, int part) {
  std::vector<recovered_recording> found;
  scan_target target{disk, part, &found};
  qv_recover_scan(disk, part, collect, &target);
  return found;
}

std::vector<recovered_recording> scan_recovered(int disk) {
  std::vector<recovered_recording> found;
  for (int part = 0; part < PARTITIONS; ++part) {
    for (recovered_recording& r : scan_recovered_partition(disk, part)) found.push_back(std::move(r));
  }
  return found;
}

const char* completeness_text(int completeness) {
  switch (completeness) {
    case QV_WHOLE: return "whole";
    case QV_HEAD_LOST: return "head-lost";
    case QV_TAIL_LOST: return "tail-lost";
    default: return "partial";
  }
}

const char* recover_reason_text(int reason) {
  switch (reason) {
    case QV_GAP_BEHIND_HEAD: return "gap-behind-head";
    case QV_CLEARED_BY_RESTORE: return "cleared-by-restore";
    case QV_INDEX_LOST: return "index-lost";
    case QV_START_NOT_A_DATE: return "start-not-a-date";
    case QV_SECTION_DAMAGED: return "section-damaged";
    case QV_OUT_OF_TIME_ORDER: return "out-of-time-order";
    case QV_DIRECTORY_UNREADABLE: return "directory-unreadable";
    default: return "head-overwritten";
  }
}

const char* dir_copy_text(int dir_copy) {
  switch (dir_copy) {
    case QV_SECOND_COPY: return "second";
    case QV_BOTH_COPIES: return "both";
    default: return "first";
  }
}

std::string packed_time_text(uint32_t t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time_year(t) + 2000, time_month(t),
                time_day(t), time_hour(t), time_minute(t), time_second(t));
  return text;
}

civil_time packed_civil(uint32_t t) {
  return {static_cast<int>(time_year(t)) + 2000, static_cast<int>(time_month(t)),
          static_cast<int>(time_day(t)),         static_cast<int>(time_hour(t)),
          static_cast<int>(time_minute(t)),      static_cast<int>(time_second(t))};
}

std::string recovered_day(const recovered_recording& r) {
  // The date is the first 10 characters of "YYYY-MM-DD HH:MM:SS".
  return packed_time_text(r.info.start_time).substr(0, 10);
}

std::string recovered_name(const recovered_recording& r) {
  const uint32_t s = r.info.start_time, e = r.info.end_time;
  char name[128];
  // The type has to be the first bracket, because name_type_text reads only that one and the
  // search filter relies on it. The first cluster is in hexadecimal: cluster 255 gives [@ff].
  std::snprintf(name, sizeof name, "%02u.%02u.%02u-%02u.%02u.%02u[%s][@%x][%u][%s].%s", time_hour(s),
                time_minute(s), time_second(s), time_hour(e), time_minute(e), time_second(e),
                type_letter(r.info.record_type), r.info.first_cluster, r.info.repeat,
                completeness_text(r.info.completeness), r.info.media != 0 ? "dav" : "jpg");
  return name;
}

std::string recovered_folder(const recovered_recording& r) {
  char folder[96];
  std::snprintf(folder, sizeof folder, "Disk%02d_Part%02d/recovered/%s/%03u/", r.disk, r.partition,
                recovered_day(r).c_str(), r.info.channel + 1);
  return folder;
}

std::string cluster_runs_text(const std::vector<qv_cluster_run>& runs) {
  std::string text = "[";
  for (size_t i = 0; i < runs.size(); ++i) {
    char run[32];
    std::snprintf(run, sizeof run, "%s[%u, %u]", i ? ", " : "", runs[i].first, runs[i].last);
    text += run;
  }
  return text + "]";
}

recording_entry recovered_entry(const recovered_recording& r) {
  recording_entry e{};
  const civil_time s = packed_civil(r.info.start_time), t = packed_civil(r.info.end_time);
  e.channel = static_cast<int32_t>(r.info.channel);
  e.start_year = s.year, e.start_month = s.month, e.start_day = s.day;
  e.start_hour = s.hour, e.start_minute = s.minute, e.start_second = s.second;
  e.end_year = t.year, e.end_month = t.month, e.end_day = t.day;
  e.end_hour = t.hour, e.end_minute = t.minute, e.end_second = t.second;
  e.partition = r.partition;
  e.disk = r.disk;
  std::snprintf(e.result.name, sizeof e.result.name, "%s", recovered_name(r).c_str());
  // A start that is no valid date still gives an entry, with 0 as its time; recovered_for_search
  // drops such recordings beforehand.
  if (!wall_time_of(s, &e.result.start)) e.result.start = 0;
  e.result.size = r.info.bytes;
  // The entry borrows r. If r sits in a vector, growing that vector afterwards moves the record
  // and leaves this pointer dangling, so fill the vector before making entries.
  e.recovered = &r;
  return e;
}

std::vector<recovered_recording> recovered_for_search(const search_request& q) {
  std::vector<recovered_recording> taken;
  for (recovered_recording& r : scan_recovered(q.disk_position)) {
    int64_t start = 0, end = 0;
    // Without two valid times the recording cannot be placed against the window, so it is passed
    // over.
    if (!wall_time_of(packed_civil(r.info.start_time), &start) ||
        !wall_time_of(packed_civil(r.info.end_time), &end))
      continue;
    // Choice 0 takes every channel; otherwise the choice is 1-based and the record 0-based, so
    // choice 3 takes channel 2.
    if (q.channel_choice != 0 && q.channel_choice != static_cast<int>(r.info.channel) + 1) continue;
    if (!name_matches_type(recovered_name(r), q.type_letter)) continue;
    // Both ends of the window count: a recording that ends exactly at query_start is taken. One
    // that merely overlaps the window is taken whole.
    if (end < q.query_start || start > q.query_end) continue;
    taken.push_back(std::move(r));
  }
  return taken;
}

// Each pass of the loop either reads sectors from the current cluster or moves to the next one. A
// failure can come after earlier sectors of the same call were delivered, so the caller must use
// the returned count and also ask failed().
size_t recovered_reader::read(uint8_t* out, size_t n) {
  const qv_recovered& i = r_.info;
  const uint32_t spc = i.cluster_sectors;
  if (!started_) {
    started_ = true;
    // No runs or a cluster size of zero means there is nothing to walk; the reader ends at once
    // without reporting a failure.
    done_ = r_.runs.empty() || spc == 0;
    if (!done_) cluster_ = r_.runs[0].first;
  }
  size_t done = 0;
  while (!done_ && !failed_ && n - done >= SECTOR) {
    const bool last = index_ + 1 == i.cluster_count;
    // Only tail_sectors of the last cluster belong to the recording; the minimum keeps a larger
    // value from reaching into the cluster behind it.
    const uint32_t end = last ? std::min(i.tail_sectors, spc) : spc;
    if (sector_ < end && skipped_ < i.head_skip) {
      // The header may be longer than a cluster, so the skip is carried over: with 8 sectors per
      // cluster and head_skip 10, the first cluster is passed over whole and the second starts at
      // sector 2.
      const uint64_t skip = std::min<uint64_t>(end - sector_, i.head_skip - skipped_);
      sector_ += static_cast<uint32_t>(skip);
      skipped_ += skip;
    }
    if (sector_ < end) {
      // One request stays within the cluster and within the whole sectors the buffer still has
      // room for.
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(end - sector_, (n - done) / SECTOR));
      if (qv_recover_read(r_.disk, r_.partition, cluster_, sector_, count, out + done) != QV_OK) {
        failed_ = true;
        failed_cluster_ = cluster_;
        break;
      }
      sector_ += count;
      done += count * SECTOR;
      continue;
    }
    // On to the next cluster of the chain.
    if (last) {
      done_ = true;
    } else if (cluster_ < r_.runs[run_].last) {
      ++cluster_;
    } else if (++run_ < r_.runs.size()) {
      cluster_ = r_.runs[run_].first;
    } else {
      done_ = true;
    }
    ++index_;
    sector_ = 0;
  }
  return done;
}

// Turns the offset into a cluster index and a sector, then finds the cluster by walking the runs.
// With 8 sectors per cluster and head_skip 3, offset 5120 is sector 10 of the bytes, sector 13 of
// the chain, thus index 1, sector 5.
bool recovered_reader::seek(uint64_t offset) {
  const qv_recovered& i = r_.info;
  const uint32_t spc = i.cluster_sectors;
  if (offset % SECTOR != 0 || offset > i.bytes || spc == 0 || r_.runs.empty()) return false;
  // Sectors from the start of the first cluster, the header included.
  uint64_t at = offset / SECTOR + i.head_skip;
  uint64_t index = at / spc;
  // An offset at the very end of a full last cluster would give an index one too high. It is kept
  // on the last cluster with sector_ equal to spc, so the next read finds nothing left and ends.
  if (index >= i.cluster_count) index = i.cluster_count - 1;  // the end of the last cluster
  // Marked as started so that read does not go back to the first run. Clearing failed_ lets a
  // caller go on behind a cluster that could not be read.
  started_ = true;
  done_ = false;
  failed_ = false;
  // The header is already counted in the position; without this, read would skip it a second time.
  skipped_ = i.head_skip;
  // Must be stored before the loop below, which counts index down run by run: for runs [10, 12]
  // and [40, 45], index 4 becomes 1 in the second run, cluster 41.
  index_ = static_cast<uint32_t>(index);
  sector_ = static_cast<uint32_t>(at - index * spc);
  for (run_ = 0; run_ < r_.runs.size(); ++run_) {
    const uint64_t length = uint64_t{r_.runs[run_].last} - r_.runs[run_].first + 1;
    if (index < length) {
      cluster_ = r_.runs[run_].first + static_cast<uint32_t>(index);
      return true;
    }
    index -= length;
  }
  return false;
}
