#include "image_maker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "adapt/stream.h"
#include "common/print.h"
#include "core/disk_refresh.h"
#include "file/dir.h"
#include "file/file_rec.h"
#include "qv.h"
#include "sektal.h"
#include "volume/cache.h"
#include "qv_host.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/partition_table_layout.h"
#include "volume/pdp.h"
#include "volume/ptable.h"
#include "volume/sections.h"

namespace {

constexpr uint32_t SPARE_CLUSTERS = 5;  // the streams refuse a partition with fewer than 3 left
constexpr int RECORDING_TYPE = 0;       // partitions made by the format

uint32_t g_clock;
uint32_t maker_clock() { return g_clock; }

// One recording of the list (in one pass of --wrap) while it is written.
struct recording_run {
  const recording_plan* plan = nullptr;
  int32_t start = 0;        // seconds since 2000, before any clock shift
  uint64_t offset = 0;      // stream bytes written so far
  uint64_t piece_offset = 0;
  file_rec* file = nullptr;
  bool done = false;
};

class maker {
 public:
  maker(const image_options& o, image_report* r) : opt_(o), report_(r) {}
  bool run(const std::vector<recording_plan>& list, std::string* error);

 private:
  uint64_t cluster_bytes() const { return uint64_t{opt_.cluster_sectors} * SECTOR_BYTES; }
  uint64_t chunk_length(const recording_run& r) const;
  int32_t chunk_time(const recording_run& r) const;
  bool open_piece(recording_run& r, std::string* error);
  void close_piece(recording_run& r, bool leave_open = false);
  void split_all();
  bool make_room(std::string* error);
  bool write_chunk(recording_run& r, std::string* error);
  std::string piece_path(const pdp_t* pdp, const recording_run& r) const;

  const image_options& opt_;
  image_report* report_;
  std::vector<recording_run> runs_;
  int32_t clock_shift_ = 0;
  bool wrapped_ = false;
  std::vector<uint8_t> buffer_;
};

uint64_t maker::chunk_length(const recording_run& r) const {
  // Chunks end on cluster boundaries of the file (after its header region).
  const uint64_t in_cluster = (WRITE_DATA_START + r.offset) % cluster_bytes();
  return std::min(r.plan->bytes - r.offset, cluster_bytes() - in_cluster);
}

// A chunk is stamped with the time its last byte was recorded; the first
// with the recording's start.
int32_t maker::chunk_time(const recording_run& r) const {
  if (r.offset == 0) return r.start;
  const uint64_t end = r.offset + chunk_length(r);
  return r.start + static_cast<int32_t>(end * r.plan->duration / r.plan->bytes);
}

std::string maker::piece_path(const pdp_t* pdp, const recording_run& r) const {
  const uint32_t t = g_clock;
  char path[160];
  std::snprintf(path, sizeof path, "/mnt/ide%c%u/%04u-%02u-%02u/%03d/%02u.%02u.%02u-%02u.%02u.%02u[%c][@0][0].%s",
                'a' + static_cast<int>(pdp->dev), pdp->part, time_year(t) + 2000, time_month(t), time_day(t),
                r.plan->channel, time_hour(t), time_minute(t), time_second(t), time_hour(t), time_minute(t),
                time_second(t), r.plan->type, r.plan->picture ? "jpg" : "dav");
  return path;
}

bool maker::open_piece(recording_run& r, std::string* error) {
  pdp_t* w = g_work_driver[RECORDING_TYPE];
  if (!w) {
    *error = "no partition to record to";
    return false;
  }
  r.file = qv_fopen(piece_path(w, r).c_str(), "wb");
  if (!r.file) {
    *error = "line " + std::to_string(r.plan->line) + ": the recording cannot be opened for writing";
    return false;
  }
  r.piece_offset = r.offset;
  return true;
}

// The virtual path under which the listing shows a file, from its first item.
std::string listed_path(pdp_t* pdp, uint32_t first_cluster, int channel) {
  dir_item_t item{};
  if (get_dir_item_info(pdp, first_cluster, &item) != 0) return "?";
  static const char letters[] = "RAMCH";
  const uint32_t type = dir_item_record_type(&item);
  const char letter = type < 5 ? letters[type] : 'R';
  const uint32_t s = item.start_time, e = item.end_time;
  char path[160];
  std::snprintf(path, sizeof path, "/mnt/ide%c%u/%04u-%02u-%02u/%03d/%02u.%02u.%02u-%02u.%02u.%02u[%c][@%x][%d].%s",
                'a' + static_cast<int>(pdp->dev), pdp->part, time_year(s) + 2000, time_month(s), time_day(s),
                channel, time_hour(s), time_minute(s), time_second(s), time_hour(e), time_minute(e),
                time_second(e), letter, first_cluster, item.repeat, dir_item_media(&item) ? "dav" : "jpg");
  return path;
}

void maker::close_piece(recording_run& r, bool leave_open) {
  written_piece piece;
  piece.line = r.plan->line;
  piece.offset = r.piece_offset;
  piece.bytes = r.offset - r.piece_offset;
  piece.first_cluster = r.file->first_cluster;
  pdp_t* pdp = r.file->pdp;
  piece.part = static_cast<int>(pdp->part);
  if (leave_open) {
    piece.left_open = true;
  } else {
    qv_fclose(r.file);
  }
  piece.path = listed_path(pdp, piece.first_cluster, r.plan->channel);
  report_->pieces.push_back(piece);
  r.file = nullptr;
}

// Recording moves on (or the clock jumps): every open file ends here and
// goes on as a new file.
void maker::split_all() {
  for (recording_run& r : runs_) {
    if (r.file) close_piece(r);
  }
}

bool maker::make_room(std::string* error) {
  pdp_t* w = g_work_driver[RECORDING_TYPE];
  if (!w) {
    *error = "no partition to record to";
    return false;
  }
  if (w->total_clus - std::min(w->total_clus, w->current_cluster) >= SPARE_CLUSTERS) return true;
  split_all();
  switch_partition(w);
  pdp_t* next = g_work_driver[RECORDING_TYPE];
  if (next && next->current_cluster + 1 == next->rev_clus) wrapped_ = true;
  if (!opt_.wrap && wrapped_) {
    *error = "the recordings do not fit in the image (use a larger --size, or --wrap)";
    return false;
  }
  return true;
}

bool maker::write_chunk(recording_run& r, std::string* error) {
  if (!make_room(error)) return false;
  if (!r.file && !open_piece(r, error)) return false;
  const uint64_t n = chunk_length(r);
  buffer_.resize(n);
  if (!recording_bytes(*r.plan, r.offset, buffer_.data(), n)) {
    *error = "line " + std::to_string(r.plan->line) + ": payload cannot be read";
    return false;
  }
  if (qv_fwrite(buffer_.data(), 1, n, r.file) != n) {
    *error = "line " + std::to_string(r.plan->line) + ": writing failed at byte " + std::to_string(r.offset);
    return false;
  }
  r.offset += n;
  return true;
}

bool maker::run(const std::vector<recording_plan>& list, std::string* error) {
  int32_t first = INT32_MAX, last = INT32_MIN;
  for (const recording_plan& s : list) {
    first = std::min(first, time_to_seconds(s.start));
    last = std::max(last, time_to_seconds(s.start) + static_cast<int32_t>(s.duration));
  }
  const int32_t span = last - first + 1;
  for (int pass = 0; pass == 0 || (opt_.wrap && !wrapped_); ++pass) {
    runs_.clear();
    for (const recording_plan& s : list) {
      recording_run r;
      r.plan = &s;
      r.start = time_to_seconds(s.start) + pass * span;
      runs_.push_back(r);
    }
    bool clock_set_back = false;
    while (true) {
      // The next chunk in time order; recordings of the same second in list order.
      recording_run* next = nullptr;
      for (recording_run& r : runs_) {
        if (r.done || (wrapped_ && !r.file && r.offset == 0)) continue;  // nothing new starts after a wrap
        if (!next || chunk_time(r) < chunk_time(*next)) next = &r;
      }
      if (!next) break;
      if (pass == 0 && !clock_set_back && next->offset == 0 && next->plan->line == opt_.clock_back_line) {
        split_all();
        clock_shift_ = -opt_.clock_back;
        clock_set_back = true;
      }
      g_clock = time_add(seconds_to_time(chunk_time(*next)), clock_shift_);
      if (!write_chunk(*next, error)) return false;
      if (next->offset == next->plan->bytes) {
        next->done = true;
        g_clock = time_add(seconds_to_time(next->start + static_cast<int32_t>(next->plan->duration)), clock_shift_);
        // --crash: the recording that ends last is never closed.
        bool last = std::none_of(runs_.begin(), runs_.end(), [](const recording_run& x) { return !x.done; });
        close_piece(*next, opt_.crash && last && !(opt_.wrap && !wrapped_));
      }
    }
    if (pass > 1000) {
      *error = "--wrap: the partition does not wrap";
      return false;
    }
  }
  return true;
}

bool create_sparse_image(const std::string& path, uint64_t bytes, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    *error = "cannot create " + path;
    return false;
  }
  // The disk library discovers only disks that carry the signature.
  uint8_t first[SECTOR_BYTES] = {};
  std::memcpy(first + signature_sector::TEXT, signature_sector::TEXT_VALUE, signature_sector::TEXT_SIZE);
  bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 && ::pwrite(fd, first, sizeof first, 0) == sizeof first;
  ::close(fd);
  if (!ok) *error = "cannot size " + path;
  return ok;
}

}  // namespace

bool make_image(const std::string& image_path, const image_options& opt, const std::vector<recording_plan>& list,
                image_report* report, std::string* error) {
  const uint64_t sectors = opt.size_bytes / SECTOR_BYTES;
  if (opt.partitions < 1 || opt.partitions > PARTITIONS_PER_DISK) {
    *error = "--partitions must be 1 to 4";
    return false;
  }
  format_layout layout{};
  if (!compute_format_layout(sectors / opt.partitions, opt.cluster_sectors, &layout) ||
      layout.total_clus < layout.rev_clus + 2 * SECTION2_GAP) {
    *error = "--size is too small for " + std::to_string(opt.partitions) + " partition(s) of " +
             std::to_string(opt.cluster_sectors) + "-sector clusters";
    return false;
  }
  if (!create_sparse_image(image_path, sectors * SECTOR_BYTES, error)) return false;
  setenv("SEKTAL_DRIVES", image_path.c_str(), 1);
  unsetenv("SEKTAL_READONLY");
  refresh_disks();
  if (ide_getinfo64(nullptr) != 1) {
    *error = "the disk library does not see " + image_path;
    return false;
  }
  partition_pair table[PARTITIONS_PER_DISK] = {};
  const uint64_t each = sectors / opt.partitions;
  for (int i = 0; i < opt.partitions; ++i) table[i] = {each * i, each};
  if (write_partitions(0, table) != 0) {
    *error = "the partition table cannot be written";
    return false;
  }
  for (int i = 0; i < opt.partitions; ++i) {
    if (qv_format_driver(0, i, opt.cluster_sectors) != 0) {
      *error = "partition " + std::to_string(i) + " cannot be formatted";
      return false;
    }
  }
  int mounted = 0;
  const uint32_t no_shutdown = 0;
  qv_file_sys_init(&mounted, &no_shutdown);
  if (mounted != opt.partitions) {
    *error = "the formatted partitions do not mount";
    return false;
  }
  set_fs_adapt(0);  // a recorder: a full partition hands on, a clock set back records a collision
  set_fs_clock(maker_clock);
  maker m(opt, report);
  bool ok = m.run(list, error);
  set_fs_clock(nullptr);
  if (ok && !opt.crash) {
    // A recorder's clean stop: every partition closed and its header saved.
    for (int i = 0; i < opt.partitions; ++i) {
      pdp_t* p = get_pdp(0, i);
      p->status = partition_header::STATUS_CLOSED;
      save_pdp(p);
    }
    sync_disk(0);
  }
  for (int i = 0; i < opt.partitions; ++i) {
    const pdp_t* p = get_pdp(0, i);
    report->partitions.push_back({p->start_sector, each, p->total_clus, p->rev_clus, p->current_cluster, p->cycle,
                                  p->collision_count});
  }
  ide_close();
  return ok;
}

std::string format_report(const std::string& image_path, const image_options& opt, const image_report& report) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "image %s: %llu bytes, %zu partition(s), %u sectors per cluster\n",
                image_path.c_str(), static_cast<unsigned long long>(opt.size_bytes / SECTOR_BYTES * SECTOR_BYTES),
                report.partitions.size(), opt.cluster_sectors);
  out += line;
  for (size_t i = 0; i < report.partitions.size(); ++i) {
    const auto& p = report.partitions[i];
    std::snprintf(line, sizeof line,
                  "partition %zu: start %llu, %llu sectors, %u clusters (%u reserved), head %u, cycle %u, "
                  "%u collision(s)\n",
                  i, static_cast<unsigned long long>(p.start), static_cast<unsigned long long>(p.sectors),
                  p.total_clus, p.rev_clus, p.current_cluster, p.cycle, p.collisions);
    out += line;
  }
  for (const written_piece& w : report.pieces) {
    std::snprintf(line, sizeof line, "line %d: %s %llu bytes from byte %llu%s\n", w.line, w.path.c_str(),
                  static_cast<unsigned long long>(w.bytes), static_cast<unsigned long long>(w.offset),
                  w.left_open ? " (left open)" : "");
    out += line;
  }
  return out;
}
