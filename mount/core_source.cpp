/*
 * Lists recordings through find patterns under the adapter's mount prefix and turns opened files
 * into streams. A stream read first maps its bytes to places in the drive's own file and reads
 * them there with pread, outside the core lock; where that is not possible it goes through the
 * core. Recovered recordings come from a scan whose result is kept per partition, so a partition
 * must be scanned before one of its recordings can be opened. The qv_ calls run under the core
 * mutex, and next_ tracks the core's position so that sequential reads need no seek.
 */
#include "core_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "adapt/find_result_layout.h"
#include "core/core_lock.h"
#include "core/wall_time.h"
#include "qv.h"
#include "qv_host.h"
#include "sektal.h"
#include "tree_model.h"

namespace {

// The adapter's own prefix for a partition: "/mnt/ide<letter><part>".
std::string adapter_root(partition_id p) { return "/mnt/" + partition_folder_name(p); }

// Every entry of a listing pattern, in listing order.
std::vector<find_result> list_pattern(const std::string& pattern) {
  std::vector<find_result> entries;
  uint8_t record[find_result_layout::RECORD_SIZE] = {};
  // Held from the first entry to the close, because qv_findnext and qv_findclose take no lock
  // themselves.
  core_guard guard(core_mutex());
  intptr_t handle = qv_findfirst(pattern.c_str(), record);
  if (handle == ADAPT_NO_LISTING) return entries;
  do {
    entries.push_back(find_result_decode(record));
  } while (qv_findnext(handle, record) == ADAPT_OK);
  qv_findclose(handle);
  return entries;
}

// Runs mapped per call: enough for a 1 MiB read across 62 clusters.
constexpr int MAX_RUNS = 64;
constexpr size_t SECTOR = 512;

bool read_pieces(const std::vector<file_piece>& pieces, void* buffer) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (const file_piece& p : pieces) {
    for (size_t done = 0; done < p.length;) {
      const ssize_t n = pread(p.fd, out, p.length - done, static_cast<off_t>(p.offset + done));
      if (n < 0 && errno == EINTR) continue;
      // End of file counts as failure too, so the caller falls back to the core instead of
      // returning a partly filled buffer.
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
      out += n;
    }
  }
  return true;
}

// The file piece behind a run, joined to the last piece when it continues it.
bool add_piece(const qv_run& run, std::vector<file_piece>* pieces) {
  int fd = -1;
  uint64_t at = 0;
  // A fill run has no sectors to read. Device numbers with high bits are refused because the disk
  // library would drop those bits and use another disk.
  if (run.sector == QV_RUN_FILL || (run.dev >> 16) != 0 ||
      ide_direct_source(run.dev, run.sectors, run.sector, &fd, &at) != 0)
    return false;
  const size_t length = static_cast<size_t>(run.sectors) * SECTOR;
  // Two runs of 8 sectors at file offsets 4096 and 8192 become one piece of 8192 bytes, and so one
  // pread.
  if (!pieces->empty() && pieces->back().fd == fd && pieces->back().offset + pieces->back().length == at)
    pieces->back().length += length;
  else
    pieces->push_back({fd, at, length});
  return true;
}

class core_stream : public source_stream {
 public:
  // The length is what is left at the start, so f must be freshly opened and the core lock held,
  // as open does. The stream owns f from here on.
  core_stream(file_rec* f, bool zerofill) : f_(f), length_(qv_stream_bytes_left(f)), zerofill_(zerofill) {}
  ~core_stream() override {
    core_guard guard(core_mutex());
    qv_fclose(f_);
  }
  uint64_t length() const override { return length_; }

  // Straight from the drive's file, outside the core lock, where the drive
  // allows it, so that readers of different recordings run side by side;
  // through the core otherwise, or when that read fails (the core then
  // reports the failure).
  ssize_t read(uint64_t offset, void* buffer, size_t n) override {
    std::vector<file_piece> pieces;
    // Only locate takes the lock; the pread calls run without it. If they fail, next_ already
    // stands past the range, so the seek_to below goes back to offset.
    if (locate(offset, n, &pieces) && read_pieces(pieces, buffer)) return static_cast<ssize_t>(n);
    core_guard guard(core_mutex());
    if (!seek_to(offset)) return -1;
    size_t got = qv_fread(buffer, 1, n, f_);
    next_ = offset + got;
    // A short read before the end of the stream means unreadable data. The whole range is then
    // read again from offset, replacing the bytes already in the buffer.
    if (got < n && zerofill_ && offset + got < length_) return salvage(offset, buffer, n);
    return static_cast<ssize_t>(got);
  }

  // The suspect verdict, and the sectors of the stream the disk library
  // already knows to be unreadable.
  stream_state state() override {
    stream_state s;
    core_guard guard(core_mutex());
    char why[SUSPECT_REASON_BYTES] = "";
    const bool suspect = qv_fsuspect(f_, why, sizeof why) == SUSPECT_FOUND;
    if (suspect) {
      s.state = "suspect";
      s.reason = why;
    }
    // If the stream cannot be rewound, the suspect verdict is still returned, without holes.
    if (!seek_to(0)) return s;
    uint64_t pos = 0, unreadable = 0;
    qv_run runs[MAX_RUNS];
    // One call yields at most MAX_RUNS runs, so mapping repeats until nothing is left.
    for (int used = 0; qv_fmap(f_, MAP_BYTES, runs, MAX_RUNS, &used) > 0;) {
      for (int i = 0; i < used; ++i) {
        const qv_run& run = runs[i];
        if (run.sector != QV_RUN_FILL && (run.dev >> 16) == 0) {
          sektal_range bad[MAX_RUNS];
          // The library returns the total number of ranges, which can exceed the array, so it is
          // capped. A result of -1 skips the loop.
          const int n = std::min(ide_unreadable(run.dev, run.sector, run.sectors, bad, MAX_RUNS), MAX_RUNS);
          for (int b = 0; b < n; ++b) {
            // Turns disk sectors into stream bytes, both ends included. For a run at sector 1000
            // with pos 8192, two bad sectors from 1003 give 8192 + 3 * 512 = 9728, listed as
            // 9728-10751.
            const uint64_t first = pos + (bad[b].first - run.sector) * SECTOR;
            if (!s.holes.empty()) s.holes += ' ';
            s.holes += std::to_string(first) + "-" + std::to_string(first + bad[b].count * SECTOR - 1);
            unreadable += bad[b].count * SECTOR;
          }
        }
        // Advances for fill runs and skipped devices as well, or later holes would be reported too
        // early in the stream.
        pos += uint64_t{run.sectors} * SECTOR;
      }
    }
    // Mapping moved the core's position while next_ still said 0. Without this, a read at 0 would
    // skip its seek and start in the wrong place.
    next_ = UNKNOWN;
    if (unreadable > 0) {
      // Partial takes precedence over suspect, whose reason is kept in the text.
      s.state = "partial";
      s.reason = std::to_string(unreadable) + " bytes cannot be read" +
                 (suspect ? "; suspect: " + std::string(why) : "");
    }
    return s;
  }

  bool locate(uint64_t offset, size_t n, std::vector<file_piece>* pieces) override {
    pieces->clear();
    core_guard guard(core_mutex());
    if (!seek_to(offset)) return false;
    qv_run runs[MAX_RUNS];
    for (uint64_t done = 0; done < n;) {
      int used = 0;
      const size_t mapped = qv_fmap(f_, n - done, runs, MAX_RUNS, &used);
      if (mapped == 0) return false;
      // Updated before the runs are examined, so next_ also matches the core's position when
      // add_piece refuses one.
      next_ += mapped;
      done += mapped;
      for (int i = 0; i < used; ++i)
        if (!add_piece(runs[i], pieces)) return false;
    }
    return true;
  }

 private:
  // Sequential reads carry on where the last one ended; anything else seeks.
  bool seek_to(uint64_t offset) {
    if (offset == next_) return true;
    // Cleared first, so that after a failed seek the old position is not trusted and the next read
    // seeks again.
    next_ = UNKNOWN;
    if (offset > static_cast<uint64_t>(LONG_MAX) || qv_fseek(f_, static_cast<long>(offset), 0) != ADAPT_OK)
      return false;
    next_ = offset;
    return true;
  }

  // The n bytes at offset through the salvaging read, unreadable sectors as
  // zeros; -1 when the stream cannot be mapped there. Under the core lock.
  ssize_t salvage(uint64_t offset, void* buffer, size_t n) {
    // With offset 700, n 1000 and length 1500, end is 1500, from is 512 and the buffer holds 1024
    // bytes; 800 bytes are copied out, starting at index 188. The caller ensures that offset lies
    // before length_.
    const uint64_t end = std::min<uint64_t>(offset + n, length_);
    const uint64_t from = offset / SECTOR * SECTOR;
    std::vector<uint8_t> sectors((end - from + SECTOR - 1) / SECTOR * SECTOR);
    if (!seek_to(from)) return -1;
    qv_run runs[MAX_RUNS];
    uint64_t at = 0;
    while (at < sectors.size()) {
      int used = 0;
      const size_t mapped = qv_fmap(f_, sectors.size() - at, runs, MAX_RUNS, &used);
      if (mapped == 0) return -1;
      next_ += mapped;
      for (int i = 0; i < used && at < sectors.size(); ++i) {
        const uint64_t bytes = uint64_t{runs[i].sectors} * SECTOR;
        // A run longer than the remaining buffer would be written past its end, so the read fails
        // instead.
        if (at + bytes > sectors.size()) return -1;
        if (runs[i].sector == QV_RUN_FILL) {
          // Nothing is stored on disk for a fill run; its bytes read as 0xFF, unlike unreadable
          // sectors, which become zeros.
          std::memset(sectors.data() + at, 0xFF, bytes);
        } else {
          qv_sector_range bad[MAX_RUNS];
          int bad_used = 0;
          if (qv_read_salvage(runs[i].dev, runs[i].sectors, runs[i].sector, sectors.data() + at, bad,
                              MAX_RUNS, &bad_used) < 0)
            return -1;
        }
        at += bytes;
      }
    }
    std::memcpy(buffer, sectors.data() + (offset - from), end - offset);
    return static_cast<ssize_t>(end - offset);
  }

  static constexpr uint64_t UNKNOWN = UINT64_MAX;
  static constexpr size_t MAP_BYTES = 64 << 20;  // asked for per map call
  file_rec* f_;
  const uint64_t length_;
  const bool zerofill_;
  uint64_t next_ = 0;  // stream offset the core's position stands at
};

// A recovered recording read at any offset through whole sectors.
class recovered_stream : public source_stream {
 public:
  // reader_ is built from r_, so r_ must stay declared before it.
  explicit recovered_stream(recovered_recording r) : r_(std::move(r)), reader_(r_) {}
  uint64_t length() const override { return r_.info.bytes; }

  ssize_t read(uint64_t offset, void* buffer, size_t n) override {
    if (offset >= r_.info.bytes) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, r_.info.bytes - offset));
    const uint64_t from = offset / 512 * 512;
    // Rounds out to whole sectors: offset 1000 with n 100 gives from 512 and span 1024, and the
    // bytes wanted start at index 488.
    const size_t span = static_cast<size_t>((offset + n + 511) / 512 * 512 - from);
    // The buffer is reused between reads and resized before the lock is taken, so one stream must
    // not be read by two threads at once.
    sectors_.resize(span);
    core_guard guard(core_mutex());
    if (!reader_.seek(from)) return -1;
    size_t got = 0;
    for (size_t k; got < span && (k = reader_.read(sectors_.data() + got, span - got)) > 0;) got += k;
    // Fewer bytes than span are accepted as long as the requested ones arrived, here 488 + 100 =
    // 588.
    if (reader_.failed() || got < offset - from + n) return -1;
    std::memcpy(buffer, sectors_.data() + (offset - from), n);
    return static_cast<ssize_t>(n);
  }

 private:
  const recovered_recording r_;
  recovered_reader reader_;
  std::vector<uint8_t> sectors_;
};

}  // namespace

std::vector<recovered_listing> core_source::recovered(partition_id p) {
  // Replaces the result of an earlier scan; open_recovered searches this list.
  std::vector<recovered_recording>& found = recovered_[{p.disk, p.part}];
  {
    core_guard guard(core_mutex());
    found = scan_recovered_partition(p.disk, p.part);
  }
  std::vector<recovered_listing> list;
  for (const recovered_recording& r : found) {
    int64_t start = 0;
    // A start time that cannot be converted is listed as 0 rather than dropping the recording.
    if (!wall_time_of(packed_civil(r.info.start_time), &start)) start = 0;
    list.push_back(
        {recovered_day(r), static_cast<int>(r.info.channel) + 1, recovered_name(r), start, r.info.bytes});
  }
  return list;
}

std::unique_ptr<source_stream> core_source::open_recovered(partition_id p, const recovered_listing& l) {
  for (const recovered_recording& r : recovered_[{p.disk, p.part}]) {
    // Channels count from 0 in the record and from 1 in the listing, hence the + 1. The stream
    // gets its own copy of the record, so a later scan does not disturb it.
    if (recovered_name(r) == l.name && static_cast<int>(r.info.channel) + 1 == l.channel)
      return std::make_unique<recovered_stream>(r);
  }
  return nullptr;
}

std::vector<partition_id> core_source::partitions() {
  std::vector<partition_id> found;
  core_guard guard(core_mutex());
  for (int disk = 0; disk < SEKTAL_MAX_DISKS; ++disk)
    for (int part = 0; part < PARTITIONS_PER_DISK; ++part)
      if (qv_partition_mounted(disk, part)) found.push_back({disk, part});
  return found;
}

std::vector<std::string> core_source::days(partition_id p) {
  std::vector<std::string> names;
  for (const find_result& r : list_pattern(adapter_root(p) + "/*")) names.push_back(r.name);
  return names;
}

std::vector<listed_recording> core_source::recordings(partition_id p, const std::string& day, int channel) {
  std::vector<listed_recording> list;
  const std::string pattern = adapter_root(p) + "/" + day + "/" + channel_folder_name(channel) + "/*";
  for (const find_result& r : list_pattern(pattern)) list.push_back({r.name, r.start, r.size});
  return list;
}

int core_source::max_channel() const { return MAX_CHANNEL_FOLDER; }

bool core_source::work_dir(partition_id p, uint8_t record[WORK_DIR_BYTES]) {
  core_guard guard(core_mutex());
  file_rec* f = qv_fopen((adapter_root(p) + "/DVRWorkDirectory").c_str(), "rb");
  if (!f) return false;
  // Asks for one item of the full size, so a short record gives 0 and the method returns false;
  // record may then be partly written.
  bool ok = qv_fread(record, WORK_DIR_BYTES, 1, f) == 1;
  qv_fclose(f);
  return ok;
}

std::unique_ptr<source_stream> core_source::open(partition_id p, const std::string& relative_path) {
  // Must cover the construction of core_stream as well, since that asks the core for the stream's
  // length.
  core_guard guard(core_mutex());
  file_rec* f = qv_fopen((adapter_root(p) + "/" + relative_path).c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<core_stream>(f, zerofill_);
}
