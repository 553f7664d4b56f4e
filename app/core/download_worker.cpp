#include "core/download_worker.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "adapt/adapt_result.h"
#include "core/copy_pool.h"
#include "core/recovered.h"
#include "core/dest_tree.h"
#include "core/download_folder.h"
#include "core/exporter.h"
#include "core/messages.h"
#include "core/page_cache.h"
#include "core/read_plan.h"
#include "core/recording_name.h"
#include "core/staged_file.h"

namespace {
struct fd_closer {
  int fd;
  ~fd_closer() {
    if (fd >= 0) close(fd);
  }
};

constexpr size_t BLOCK_BYTES = PLAN_BLOCK_BYTES;
constexpr uint64_t SECTOR = 512;
constexpr int MAP_RUNS = 256;  // runs of one salvaged block, and its unreadable ranges per run
// Started and unfinished recordings of one reader; each holds a block
// being filled. Beyond them a reader finishes what it started first.
constexpr size_t MAX_OPEN = 32;
constexpr size_t BLOCKS_PER_LANE = 8;
// Readers of one drive whose bytes are all in memory. One reader copies out
// of the page cache at 4-5 GB/s while the writers share the memory, and
// each file is written and hashed at about 1.5 GB/s: with many threads, one
// reader would hold them up.
constexpr size_t MAX_READERS = 4;
constexpr unsigned THREADS_PER_READER = 3;
// Blocks queued for the writers and hashers beyond those being filled: two
// per thread, so that each has the next one ready, and no more than 64.
size_t queued_blocks(unsigned threads) { return std::min<size_t>(2 * size_t{threads} + 2, 64); }

bool pread_all(int fd, uint8_t* out, uint64_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

unsigned default_jobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}
}  // namespace

// What the worker knows of one entry besides its report.
struct download_worker::entry_job {
  entry_plan plan;
  std::string suspect;       // the listing's verdict, or the stream's own
  bool planned = false;      // opened and mapped before the copy
  bool open_failed = false;  // the recording does not open
  bool cancelled = false;    // the copy stopped on cancel before the end
  bool cluster_failed = false;
  uint32_t failed_cluster = 0;  // of a recovered recording
  std::vector<byte_range> holes;
  int folder = -1;
  std::unique_ptr<staged_file> file;
};

const char* outcome_message(download_outcome outcome) {
  switch (outcome) {
    case download_outcome::complete: return MSG_DOWNLOAD_COMPLETE;
    case download_outcome::io_error: return MSG_IO_ERROR;
    default: return nullptr;
  }
}

uint64_t download_worker::sum_checked_sizes(const std::vector<const held_entry*>& items) {
  uint64_t sum = 0;
  for (const held_entry* item : items)
    if (item && item->checked) sum += item->entry.result.size;
  return sum;
}

download_worker::download_worker() = default;

download_worker::~download_worker() {
  cancel();
  wait();
}

bool download_worker::start(std::vector<const held_entry*> items, std::string destination, options opts) {
  if (is_running()) {
    start_error_ = "a download is still running";
    return false;
  }
  wait();
  start_error_.clear();
  manifest_error_.clear();
  kept_manifest_.clear();
  if (!create_directory_tree(destination)) {
    start_error_ = "cannot create " + destination;
    return false;
  }
  destination_ = destination;
  opts_ = opts;
  any_recovered_ = false;
  for (const held_entry* item : items)
    any_recovered_ = any_recovered_ || (item && item->checked && item->entry.recovered);
  auto folder = std::make_unique<download_folder>();
  if (!folder->open(destination, manifest_header_line(manifest_columns()), &start_error_)) return false;
  folder_ = std::move(folder);
  kept_manifest_ = folder_->kept_manifest();
  reports_.clear();
  for (const held_entry* item : items) {
    if (!item || !item->checked) continue;
    copy_report r;
    r.item = item;
    r.source_path = source_path_for(item->entry);
    r.dest_path = dest_folder_for(destination, item->entry) + item->entry.result.name;
    reports_.push_back(std::move(r));
  }
  selected_bytes_ = sum_checked_sizes(items);
  cancel_flag_ = 0;
  copied_bytes_ = 0;
  entries_done_ = 0;
  outcome_ = static_cast<int>(download_outcome::running);
  running_ = true;
  thread_ = std::thread(&download_worker::run, this);
  return true;
}

void download_worker::cancel() { cancel_flag_ = 1; }

bool download_worker::stop_download(std::chrono::milliseconds limit) {
  cancel();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (is_running()) return false;
  wait();
  return true;
}

void download_worker::wait() {
  if (thread_.joinable()) thread_.join();
}

bool download_worker::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> held(ended_mutex_);
  return ended_.wait_for(held, limit, [this] { return !running_.load(); });
}

download_outcome download_worker::outcome() const { return static_cast<download_outcome>(outcome_.load()); }

void download_worker::run() {
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  jobs_.clear();
  jobs_.resize(reports_.size());
  done_.assign(reports_.size(), false);
  rows_appended_ = 0;
  // Every recording is mapped before the first byte is read, so that each
  // drive's reader knows the whole order.
  std::map<int, std::vector<size_t>> drives;
  for (size_t i = 0; i < reports_.size() && !cancel_flag_; ++i) {
    const recording_entry& e = reports_[i].item->entry;
    if (!is_safe_file_name(e.result.name)) {
      reports_[i].status = copy_status::failed;
      reports_[i].reason = "recording name is not a plain file name";
      make_artifacts(i, false);
      entry_done(i);
      continue;
    }
    jobs_[i].suspect = e.suspect;
    if (!e.recovered && io.fmap) plan_entry(i);
    drives[e.recovered ? e.recovered->disk : e.disk].push_back(i);
  }
  {
    // Two at least when hashing: one file's next block is written while the
    // last one is hashed.
    const unsigned threads = std::max(opts_.jobs ? opts_.jobs : default_jobs(), opts_.hash ? 2u : 1u);
    copy_pool::callbacks cb{[this](size_t i) { return open_entry(i); },
                            [this](size_t i, const lane_result& r) { finish_entry(i, r); }};
    copy_pool pool(reports_.size(), threads, opts_.hash, BLOCK_BYTES, MAX_OPEN + queued_blocks(threads),
                   BLOCKS_PER_LANE, std::move(cb), &copied_bytes_);
    // The readers of a drive share its limit of started recordings.
    std::vector<std::pair<std::vector<size_t>, size_t>> groups;
    for (const auto& drive : drives) {
      std::vector<std::vector<size_t>> of_drive = reader_groups(drive.second, threads);
      const size_t max_open = std::max<size_t>(MAX_OPEN / of_drive.size(), 1);
      for (std::vector<size_t>& g : of_drive) groups.emplace_back(std::move(g), max_open);
    }
    std::vector<std::thread> readers;
    for (const auto& group : groups)
      readers.emplace_back(&download_worker::read_drive, this, std::cref(group.first), group.second,
                           std::ref(pool));
    for (std::thread& r : readers) r.join();
  }  // the pool finishes every entry its readers ended
  for (size_t i = 0; i < reports_.size(); ++i)
    if (!done_[i]) make_artifacts(i, false);  // never reached
  std::string reason;
  if (!folder_->finish(manifest_text(reports_, manifest_columns()), &reason)) manifest_error_ = reason;
  folder_.reset();
  jobs_.clear();
  download_outcome outcome = download_outcome::complete;
  for (const copy_report& report : reports_) {
    if (report.status != copy_status::ok) outcome = download_outcome::io_error;
    for (const artifact& a : report.artifacts)
      if (a.status != artifact_status::ok) outcome = download_outcome::io_error;
  }
  if (!manifest_error_.empty()) outcome = download_outcome::io_error;
  if (cancel_flag_) outcome = download_outcome::cancelled;
  outcome_ = static_cast<int>(outcome);
  {
    const std::lock_guard<std::mutex> ending(ended_mutex_);
    running_ = false;
  }
  ended_.notify_all();
}

void download_worker::plan_entry(size_t index) {
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  entry_job& job = jobs_[index];
  job.planned = true;
  file_rec* source = io.fopen(reports_[index].source_path.c_str(), "rb");
  if (!source) {
    job.open_failed = true;
    return;
  }
  char why[SUSPECT_NOTE_BYTES] = "";
  if (job.suspect.empty() && io.fsuspect && io.fsuspect(source, why, sizeof why) == SUSPECT_FOUND)
    job.suspect = why;
  job.plan = map_stream(io, source);
  io.fclose(source);
}

std::vector<std::vector<size_t>> download_worker::reader_groups(const std::vector<size_t>& entries,
                                                                unsigned threads) const {
  // One reader per drive, so that a spinning disk never seeks between
  // readers. Only when every byte read straight from the drive is already
  // in memory, several readers share out those recordings in disk order;
  // the rest stay with the first one.
  std::vector<const entry_plan*> plans;
  std::vector<size_t> direct;
  for (size_t i : entries) {
    plans.push_back(&jobs_[i].plan);
    if (jobs_[i].plan.direct) direct.push_back(i);
  }
  const size_t count = std::min<size_t>(
      {MAX_READERS, direct.size(), std::max(threads / THREADS_PER_READER, 1u)});
  if (count < 2 || !pieces_in_page_cache(plans)) return {entries};
  std::sort(direct.begin(), direct.end(),
            [this](size_t a, size_t b) { return jobs_[a].plan.first_sector < jobs_[b].plan.first_sector; });
  std::vector<std::vector<size_t>> groups(count);
  for (size_t i : entries)
    if (!jobs_[i].plan.direct) groups[0].push_back(i);
  for (size_t k = 0; k < direct.size(); ++k) groups[k % count].push_back(direct[k]);
  return groups;
}

void download_worker::read_drive(const std::vector<size_t>& entries, size_t max_open, copy_pool& pool) {
  std::vector<entry_plan> plans;
  for (size_t i : entries) plans.push_back(std::move(jobs_[i].plan));
  read_schedule schedule(plans, max_open);
  struct filling {
    uint8_t* data = nullptr;
    uint64_t fill = 0;
  };
  std::vector<filling> blocks(entries.size());
  std::vector<bool> ended(entries.size(), false);
  auto held = pool.lock();
  const auto end = [&](size_t k) {
    if (blocks[k].data) pool.give_back(blocks[k].data);
    blocks[k] = filling{};
    ended[k] = true;
    pool.end(entries[k]);
  };
  for (;;) {
    if (cancel_flag_) break;
    read_step step;
    // The lowest recording on the disk goes first. One that cannot take more
    // (its writer or hasher is behind) is passed over only while a thread is
    // free for another: then the disk is faster than the hashing, and
    // reading elsewhere keeps more hashers busy; otherwise the reader waits.
    bool passed = false;
    const auto result = schedule.next(
        [&](size_t k, bool started) {
          if (started && pool.given_up(entries[k])) return true;
          if (passed && !pool.thread_free()) return false;
          const bool room = started ? pool.lane_has_room(entries[k]) && (blocks[k].data || pool.block_free())
                                    : pool.block_free();
          passed = passed || !room;
          return room;
        },
        &step);
    if (result == read_schedule::next_result::done) break;
    if (result == read_schedule::next_result::wait) {
      pool.wait_for_change(held);
      continue;
    }
    const size_t k = step.entry, index = entries[k];
    if (pool.given_up(index)) {
      schedule.drop(k);
      end(k);
      continue;
    }
    if (step.whole) {
      held.unlock();
      read_through_adapter(index, 0, pool);
      held.lock();
      end(k);
      continue;
    }
    if (step.length > 0) {
      filling& b = blocks[k];
      if (!b.data) b.data = pool.take_block();
      held.unlock();
      const bool read = pread_all(step.fd, b.data + b.fill, step.length, step.offset);
      held.lock();
      if (!read) {
        // The core reads the block again and reports what it cannot read.
        schedule.drop(k);
        const uint64_t from = step.stream_pos - b.fill;
        pool.give_back(b.data);
        b = filling{};
        held.unlock();
        read_through_adapter(index, from, pool);
        held.lock();
        end(k);
        continue;
      }
      b.fill += step.length;
      if (b.fill == BLOCK_BYTES || step.last) {
        pool.push(index, b.data, b.fill);
        b = filling{};
      }
    }
    if (step.last) end(k);
  }
  // Cancelled: what was started ends with the blocks it filled whole.
  for (size_t k = 0; k < entries.size(); ++k) {
    if (!schedule.started(k) || ended[k]) continue;
    jobs_[entries[k]].cancelled = true;
    end(k);
  }
}

void download_worker::read_through_adapter(size_t index, uint64_t from, copy_pool& pool) {
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  entry_job& job = jobs_[index];
  const recording_entry& e = reports_[index].item->entry;
  // A listed recording streams through the adapter; a recovered one is
  // read cluster by cluster along its runs.
  file_rec* source = nullptr;
  std::unique_ptr<recovered_reader> runs;
  if (e.recovered) {
    runs = std::make_unique<recovered_reader>(*e.recovered);
    if (from > 0 && !runs->seek(from)) return;
  } else {
    if (job.open_failed) return;
    source = io.fopen(reports_[index].source_path.c_str(), "rb");
    if (!source) {
      if (from == 0) job.open_failed = true;
      return;
    }
    char why[SUSPECT_NOTE_BYTES] = "";
    if (!job.planned && job.suspect.empty() && io.fsuspect &&
        io.fsuspect(source, why, sizeof why) == SUSPECT_FOUND)
      job.suspect = why;
    if (from > 0 && (!io.fseek || from > static_cast<uint64_t>(LONG_MAX) ||
                     io.fseek(source, static_cast<long>(from)) != ADAPT_OK)) {
      io.fclose(source);
      return;
    }
  }
  auto held = pool.lock();
  uint64_t pos = from;
  for (;;) {
    if (cancel_flag_) {
      job.cancelled = true;
      break;
    }
    if (pool.given_up(index)) break;
    if (!pool.lane_has_room(index) || !pool.block_free()) {
      pool.wait_for_change(held);
      continue;
    }
    uint8_t* block = pool.take_block();
    held.unlock();
    size_t n = runs ? runs->read(block, BLOCK_BYTES) : io.fread(block, 1, BLOCK_BYTES, source);
    // A read the core could not make: what can be read of it is salvaged.
    if (n == 0 && source && io.bytes_left && io.bytes_left(source) > 0)
      n = salvage_block(index, source, pos, block);
    held.lock();
    if (n == 0) {  // the end of the stream, or a read that cannot be salvaged
      pool.give_back(block);
      break;
    }
    pool.push(index, block, n);
    pos += n;
  }
  held.unlock();
  if (source) io.fclose(source);
  if (runs && runs->failed()) {
    job.cluster_failed = true;
    job.failed_cluster = runs->failed_cluster();
  }
}

size_t download_worker::salvage_block(size_t index, file_rec*& source, uint64_t pos, uint8_t* block) {
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  if (!io.read_salvage || !io.fmap || !io.fseek || pos > static_cast<uint64_t>(LONG_MAX)) return 0;
  // A failed read leaves the stream where the core gave up: open it afresh.
  io.fclose(source);
  source = io.fopen(reports_[index].source_path.c_str(), "rb");
  if (!source || (pos > 0 && io.fseek(source, static_cast<long>(pos)) != 0)) return 0;
  qv_run runs[MAP_RUNS];
  int used = 0;
  const size_t mapped = io.fmap(source, BLOCK_BYTES, runs, MAP_RUNS, &used);
  std::vector<byte_range>& holes = jobs_[index].holes;
  uint64_t at = 0;
  for (int i = 0; i < used && at < mapped; ++i) {
    const qv_run& run = runs[i];
    const uint64_t bytes = uint64_t{run.sectors} * SECTOR;
    if (at + bytes > mapped) return 0;
    if (run.sector == QV_RUN_FILL) {
      std::memset(block + at, 0xFF, bytes);
    } else {
      qv_sector_range bad[MAP_RUNS];
      int bad_used = 0;
      if (io.read_salvage(run.dev, run.sectors, run.sector, block + at, bad, MAP_RUNS, &bad_used) < 0)
        return 0;
      for (int b = 0; b < bad_used; ++b) {
        const uint64_t offset = pos + at + (bad[b].first - run.sector) * SECTOR;
        const uint64_t length = bad[b].count * SECTOR;
        if (!holes.empty() && holes.back().offset + holes.back().length == offset)
          holes.back().length += length;
        else
          holes.push_back({offset, length});
      }
    }
    at += bytes;
  }
  return static_cast<size_t>(at);
}

int download_worker::open_entry(size_t index) {
  copy_report& report = reports_[index];
  entry_job& job = jobs_[index];
  const recording_entry& e = report.item->entry;
  report.status = copy_status::failed;
  job.folder = open_folder_below(folder_->fd(), dest_subfolder_for(e), &report.reason);
  if (job.folder < 0) return -1;
  if (job.open_failed) {
    report.reason = "recording does not open";
    return -1;
  }
  job.file = std::make_unique<staged_file>();
  if (!job.file->create(job.folder, e.result.name, &report.reason)) return -1;
  // Where room is short, the room for the whole file first: the copies
  // written at once then do not each take part of what is left and all
  // fail. Only then: on tmpfs a reservation costs a pass over the file. One
  // at a time, as a reservation that fails holds room until it gives up. A
  // file system that cannot reserve is written as it comes.
  const uint64_t size = std::min<uint64_t>(e.result.size, INT64_MAX);
  const std::lock_guard<std::mutex> reserving(reserve_mutex_);
  struct statvfs room {};
  if (size > 0 && fstatvfs(job.file->fd(), &room) == 0 &&
      uint64_t{room.f_bavail} * room.f_frsize / 2 < size &&
      fallocate(job.file->fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno == ENOSPC) {
    report.reason = std::string("write failed: ") + std::strerror(ENOSPC);
    job.file->discard();
    return -1;
  }
  report.written_path = report.dest_path + STAGING_SUFFIX;
  return job.file->fd();
}

void download_worker::finish_entry(size_t index, const lane_result& result) {
  copy_report& report = reports_[index];
  entry_job& job = jobs_[index];
  const fd_closer folder{job.folder};
  job.folder = -1;
  const std::unique_ptr<staged_file> file = std::move(job.file);
  if (result.opened) {
    const recording_entry& e = report.item->entry;
    report.bytes_copied = result.bytes;
    report.hashed = result.hashed;
    report.sha256 = result.sha256;
    if (!result.written) {
      // The destination refused the bytes (a full disk): the part is of no
      // use and would only take space the manifest still needs.
      report.reason = result.write_error;
      file->discard();
      report.written_path.clear();
    } else if (report.bytes_copied >= e.result.size && !job.holes.empty() && !job.cancelled) {
      // Whole but for its holes: under a name that says so.
      const std::string name = partial_copy_name(e.result.name);
      if (file->commit(&report.reason, name)) {
        report.dest_path = report.dest_path.substr(0, report.dest_path.rfind('/') + 1) + name;
        report.written_path = report.dest_path;
        report.status = copy_status::partial;
        report.holes = std::move(job.holes);
        report.reason = std::to_string(unreadable_bytes(report.holes)) + " bytes could not be read";
        if (!job.suspect.empty()) report.reason += "; suspect: " + job.suspect;
      }
    } else if (report.bytes_copied >= e.result.size) {
      if (file->commit(&report.reason)) {
        report.written_path = report.dest_path;
        report.status = job.suspect.empty() ? copy_status::ok : copy_status::suspect;
        report.reason = job.suspect;
      }
    } else if (file->keep_partial(&report.reason)) {
      if (job.cancelled) {
        report.status = copy_status::cancelled;
      } else {
        report.reason = "read stopped after " + std::to_string(report.bytes_copied) + " of " +
                        std::to_string(e.result.size) + " bytes";
        if (!job.suspect.empty()) report.reason += "; suspect: " + job.suspect;
        if (job.cluster_failed)
          report.reason += ": cluster " + std::to_string(job.failed_cluster) + " cannot be read";
      }
    }
  }
  make_artifacts(index, true);
  entry_done(index);
}

void download_worker::make_artifacts(size_t index, bool run_exports) {
  copy_report& report = reports_[index];
  const export_input input{report, destination_, opts_.offset, opts_.zone};
  report.artifacts.assign(1, copy_exporter().make(input));
  if (!run_exports || report.status != copy_status::ok || cancel_flag_) return;
  for (const exporter* e : opts_.exports) report.artifacts.push_back(e->make(input));
}

manifest_extras download_worker::manifest_columns() const {
  return {opts_.offset, destination_, opts_.exports, opts_.zone, any_recovered_};
}

void download_worker::entry_done(size_t index) {
  const std::lock_guard<std::mutex> guard(rows_mutex_);
  done_[index] = true;
  ++entries_done_;
  // Rows go in the order of the entries, whatever order they finish in; a
  // row that cannot be appended is still in the whole manifest at the end.
  for (; rows_appended_ < reports_.size() && done_[rows_appended_]; ++rows_appended_)
    folder_->append(manifest_row_line(reports_[rows_appended_], manifest_columns()));
}
