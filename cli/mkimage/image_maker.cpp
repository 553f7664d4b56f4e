#include "image_maker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <utility>

#include "adapt/stream.h"
#include "common/print.h"
#include "core/disk_access.h"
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
  int32_t start = 0;    // seconds since 2000, before any clock shift
  uint64_t offset = 0;  // stream bytes written so far
  uint64_t piece_offset = 0;
  file_rec* file = nullptr;
};

class maker {
 public:
  maker(const image_options& o, image_report* r) : opt_(o), report_(r) {}
  bool run(const std::vector<recording_plan>& list, std::string* error);

 private:
  uint64_t cluster_bytes() const { return uint64_t{opt_.cluster_sectors} * SECTOR_BYTES; }
  bool write_bytes(recording_run& r, const uint8_t* data, uint64_t n, std::string* error);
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

// --sparse: writes of zeros become holes in the image file, so payload and
// the recordings' empty header regions take no space; the rest goes on.
struct sparse_writes {
  int fd = -1;
  std::vector<uint8_t> zeros;  // the payload of every recording
  disk_write_fn pass_on = nullptr;
};
sparse_writes g_sparse;

bool all_zero(const uint8_t* p, uint64_t bytes) {
  const uint8_t* zeros = g_sparse.zeros.data();
  if (p >= zeros && p + bytes <= zeros + g_sparse.zeros.size()) return true;
  return bytes == 0 || (p[0] == 0 && std::memcmp(p, p + 1, bytes - 1) == 0);
}

int sparse_write(unsigned int disk, unsigned int count, uint64_t sector, const void* buffer) {
  const uint64_t bytes = uint64_t{count} * SECTOR_BYTES;
  if (!all_zero(static_cast<const uint8_t*>(buffer), bytes))
    return g_sparse.pass_on(disk, count, sector, buffer);
  return ::fallocate(g_sparse.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                     static_cast<off_t>(sector * SECTOR_BYTES), static_cast<off_t>(bytes)) == 0
             ? 0
             : -1;
}

// Routes the core's disk writes through sparse_write while it lives.
class sparse_scope {
 public:
  sparse_scope() = default;
  sparse_scope(const sparse_scope&) = delete;
  sparse_scope& operator=(const sparse_scope&) = delete;
  ~sparse_scope() {
    if (g_sparse.fd < 0) return;
    g_disk_io.write = g_sparse.pass_on;
    ::close(g_sparse.fd);
    g_sparse = sparse_writes{};
  }
  bool start(const std::string& image, uint64_t block_bytes) {
    g_sparse.fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (g_sparse.fd < 0) return false;
    g_sparse.zeros.assign(block_bytes, 0);
    g_sparse.pass_on = g_disk_io.write;
    g_disk_io.write = sparse_write;
    return true;
  }
};

// The writer refuses a write more than 7,200 s after the file's last one. The
// first chunk is stamped with the start, so two chunks' spans can lie between
// two writes: each chunk spans at most half that, less a margin for rounding.
constexpr uint64_t MAX_SECONDS_PER_CHUNK = 3500;

// How many of the recording's bytes fall in that span.
uint64_t bytes_per_chunk_span(const recording_plan& plan) {
  if (plan.duration <= MAX_SECONDS_PER_CHUNK) return UINT64_MAX;
  return plan.bytes * MAX_SECONDS_PER_CHUNK / plan.duration;
}

uint64_t maker::chunk_length(const recording_run& r) const {
  // Chunks end on cluster boundaries of the file (after its header region).
  const uint64_t in_cluster = (WRITE_DATA_START + r.offset) % cluster_bytes();
  const uint64_t rest = r.plan->bytes - r.offset;
  // A recording within one cluster still gets written twice, at its start
  // and at its end: the writer ends a file at the time of its last write.
  uint64_t n = r.offset == 0 && rest <= cluster_bytes() - in_cluster && rest > 1
                   ? rest / 2
                   : std::min(rest, cluster_bytes() - in_cluster);
  return std::min(n, std::max<uint64_t>(bytes_per_chunk_span(*r.plan), 1));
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
  std::snprintf(path, sizeof path,
                "/mnt/ide%c%u/%04u-%02u-%02u/%03d/%02u.%02u.%02u-%02u.%02u.%02u[%c][@0][0].%s",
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
  std::snprintf(path, sizeof path,
                "/mnt/ide%c%u/%04u-%02u-%02u/%03d/%02u.%02u.%02u-%02u.%02u.%02u[%c][@%x][%d].%s",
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

// A file's item numbers are 16 bits on disk, so one file spans at most this
// many clusters; the writer refuses the next one.
constexpr uint64_t MAX_FILE_CLUSTERS = 65536;

// Whether a write that failed came near that limit. The stream buffers ahead
// of the offset, so it fails a little before the last cluster.
bool piece_overflows(const recording_run& r, uint64_t n) {
  const pdp_t* w = g_work_driver[RECORDING_TYPE];
  if (!w) return false;
  const uint64_t cluster_bytes = uint64_t{w->sec_pre_clus} * SECTOR_BYTES;
  return r.offset + n - r.piece_offset > (MAX_FILE_CLUSTERS - 1024) * cluster_bytes;
}

bool maker::write_bytes(recording_run& r, const uint8_t* data, uint64_t n, std::string* error) {
  if (n == 0) return true;
  if (qv_fwrite(data, 1, n, r.file) != n) {
    *error = "line " + std::to_string(r.plan->line) + ": writing failed at byte " + std::to_string(r.offset);
    if (piece_overflows(r, n)) {
      *error += " (a recording holds at most " + std::to_string(MAX_FILE_CLUSTERS) +
                " clusters; use larger --cluster-sectors or a shorter recording)";
    }
    return false;
  }
  r.offset += n;
  return true;
}

bool maker::write_chunk(recording_run& r, std::string* error) {
  if (!make_room(error)) return false;
  if (!r.file && !open_piece(r, error)) return false;
  const uint64_t n = chunk_length(r);
  if (opt_.sparse) {
    // Whole sectors go to the disk straight from the zero block (holes); a
    // ragged tail passes through the stream buffer as real zeros.
    const uint8_t* zeros = g_sparse.zeros.data();
    const uint64_t whole = n / SECTOR_BYTES * SECTOR_BYTES;
    if (!write_bytes(r, zeros, whole, error) || !write_bytes(r, zeros, n - whole, error)) return false;
  } else {
    buffer_.resize(n);
    if (!recording_bytes(*r.plan, r.offset, buffer_.data(), n)) {
      *error = "line " + std::to_string(r.plan->line) + ": payload cannot be read";
      return false;
    }
    if (!write_bytes(r, buffer_.data(), n, error)) return false;
  }
  // The disk sees a stream's bytes when its buffer fills; a recording too slow
  // to fill it within the span goes to the disk after every chunk instead.
  if (bytes_per_chunk_span(*r.plan) < VIDEO_BUFFER_BYTES && qv_fflush(r.file) != ADAPT_OK) {
    *error = "line " + std::to_string(r.plan->line) + ": writing failed at byte " + std::to_string(r.offset);
    return false;
  }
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
    // The next chunk in time order; recordings of the same second in list order.
    using pending = std::pair<int32_t, size_t>;  // chunk time, index in runs_
    std::priority_queue<pending, std::vector<pending>, std::greater<pending>> queue;
    for (size_t k = 0; k < runs_.size(); ++k) queue.push({chunk_time(runs_[k]), k});
    size_t unfinished = runs_.size();
    bool clock_set_back = false;
    while (!queue.empty()) {
      recording_run* next = &runs_[queue.top().second];
      queue.pop();
      if (wrapped_ && !next->file && next->offset == 0) continue;  // nothing new starts after a wrap
      if (pass == 0 && !clock_set_back && next->offset == 0 && next->plan->line == opt_.clock_back_line) {
        split_all();
        clock_shift_ = -opt_.clock_back;
        clock_set_back = true;
      }
      g_clock = time_add(seconds_to_time(chunk_time(*next)), clock_shift_);
      if (!write_chunk(*next, error)) return false;
      if (next->offset == next->plan->bytes) {
        --unfinished;
        g_clock = time_add(seconds_to_time(next->start + static_cast<int32_t>(next->plan->duration)),
                           clock_shift_);
        // --crash: the recording that ends last is never closed.
        close_piece(*next, opt_.crash && unfinished == 0 && !(opt_.wrap && !wrapped_));
      } else {
        queue.push({chunk_time(*next), static_cast<size_t>(next - runs_.data())});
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
  bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
            ::pwrite(fd, first, sizeof first, 0) == sizeof first;
  ::close(fd);
  if (!ok) *error = "cannot size " + path;
  return ok;
}

// Partitions of size bytes with k-sector clusters leave room to record and
// to wrap (a section 2 behind the head).
bool layout_fits(uint64_t size_bytes, int partitions, uint32_t k) {
  format_layout layout{};
  return compute_format_layout(size_bytes / SECTOR_BYTES / partitions, k, &layout) &&
         layout.total_clus >= layout.rev_clus + 2 * SECTION2_GAP;
}

constexpr uint32_t LARGEST_DEFAULT_CLUSTER = 4096;
constexpr uint32_t LARGEST_CLUSTER = 65536;
constexpr uint64_t MIB = 1ull << 20;

// The smallest whole number of MiB that holds partitions of k-sector clusters.
uint64_t smallest_fitting_size(int partitions, uint32_t k) {
  uint64_t high = MIB;
  while (!layout_fits(high, partitions, k)) {
    if (high > (1ull << 52)) return 0;
    high *= 2;
  }
  uint64_t low = high / 2;  // low does not fit (or is the first step)
  while (high - low > MIB) {
    const uint64_t mid = (low + high) / 2 / MIB * MIB;
    (layout_fits(mid, partitions, k) ? high : low) = mid;
  }
  return high;
}

}  // namespace

uint32_t choose_cluster_sectors(const image_options& opt, std::string* error) {
  const int parts = opt.partitions;
  if (opt.cluster_sectors != 0) {
    if (layout_fits(opt.size_bytes, parts, opt.cluster_sectors)) return opt.cluster_sectors;
    *error = "--size " + std::to_string(opt.size_bytes) + " is too small for " + std::to_string(parts) +
             " partition(s) of " + std::to_string(opt.cluster_sectors) +
             "-sector clusters; it needs --size " +
             std::to_string(smallest_fitting_size(parts, opt.cluster_sectors));
    for (uint32_t k = LARGEST_CLUSTER; k >= 1; k /= 2) {
      if (layout_fits(opt.size_bytes, parts, k)) {
        *error += " or at most --cluster-sectors " + std::to_string(k);
        break;
      }
    }
    return 0;
  }
  for (uint32_t k = LARGEST_DEFAULT_CLUSTER; k >= 1; k /= 2) {
    if (layout_fits(opt.size_bytes, parts, k)) return k;
  }
  *error = "--size " + std::to_string(opt.size_bytes) + " is too small for " + std::to_string(parts) +
           " partition(s); it needs --size " + std::to_string(smallest_fitting_size(parts, 1));
  return 0;
}

bool make_image(const std::string& image_path, const image_options& options,
                const std::vector<recording_plan>& list, image_report* report, std::string* error) {
  if (options.partitions < 1 || options.partitions > PARTITIONS_PER_DISK) {
    *error = "--partitions must be 1 to 4";
    return false;
  }
  image_options opt = options;
  opt.cluster_sectors = choose_cluster_sectors(options, error);
  if (opt.cluster_sectors == 0) return false;
  report->cluster_sectors = opt.cluster_sectors;
  const uint64_t sectors = opt.size_bytes / SECTOR_BYTES;
  if (!create_sparse_image(image_path, sectors * SECTOR_BYTES, error)) return false;
  sparse_scope sparse;
  if (opt.sparse && !sparse.start(image_path, uint64_t{opt.cluster_sectors} * SECTOR_BYTES)) {
    *error = "cannot open " + image_path;
    return false;
  }
  choose_drives({image_path});
  choose_read_only(false);
  refresh_disks();
  if (ide_getinfo64(nullptr) != 1) {
    *error = "the disk library does not see " + image_path;
    return false;
  }
  partition_pair table[PARTITIONS_PER_DISK] = {};
  const uint64_t each = sectors / opt.partitions;
  for (int i = 0; i < opt.partitions; ++i) table[i] = {each * i, each};
  if (write_partitions(0, table) != CORE_OK) {
    *error = "the partition table cannot be written";
    return false;
  }
  for (int i = 0; i < opt.partitions; ++i) {
    if (qv_format_driver(0, i, opt.cluster_sectors) != QV_OK) {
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
    report->partitions.push_back({p->start_sector, each, p->total_clus, p->rev_clus, p->current_cluster,
                                  p->cycle, p->collision_count});
  }
  ide_close();
  return ok;
}

std::string format_report(const std::string& image_path, const image_options& opt,
                          const image_report& report) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "image %s: %llu bytes, %zu partition(s), %u sectors per cluster\n",
                image_path.c_str(),
                static_cast<unsigned long long>(opt.size_bytes / SECTOR_BYTES * SECTOR_BYTES),
                report.partitions.size(), report.cluster_sectors);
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
