#include "core/download_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstring>
#include <memory>

#include "adapt/adapt_result.h"
#include "core/block_hasher.h"
#include "core/recovered.h"
#include "core/dest_tree.h"
#include "core/download_folder.h"
#include "core/manifest.h"
#include "core/messages.h"
#include "core/staged_file.h"

namespace {
struct fd_closer {
  int fd;
  ~fd_closer() {
    if (fd >= 0) close(fd);
  }
};

bool write_all(int fd, const uint8_t* data, size_t length, std::string* reason) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *reason = std::string("write failed: ") + (n < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

const char* outcome_message(download_outcome outcome) {
  switch (outcome) {
    case download_outcome::complete:
      return MSG_DOWNLOAD_COMPLETE;
    case download_outcome::io_error:
      return MSG_IO_ERROR;
    default:
      return nullptr;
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

bool download_worker::start(std::vector<const held_entry*> items, std::string destination,
                           options opts) {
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
  auto folder = std::make_unique<download_folder>();
  if (!folder->open(destination, manifest_header_line({opts.offset, false}), &start_error_)) return false;
  folder_ = std::move(folder);
  kept_manifest_ = folder_->kept_manifest();
  opts_ = opts;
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

download_outcome download_worker::outcome() const {
  return static_cast<download_outcome>(outcome_.load());
}

void download_worker::run() {
  // Two blocks when hashing: the hasher reads one while the next is copied.
  const size_t blocks = opts_.hash ? 2 : 1;
  // Page-aligned: copies out of the page cache into an unaligned buffer run
  // several times slower.
  const std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
      static_cast<uint8_t*>(std::aligned_alloc(4096, blocks * DOWNLOAD_BLOCK_BYTES)), &std::free);
  if (!buffer) throw std::bad_alloc();
  std::unique_ptr<block_hasher> hasher;
  if (opts_.hash) hasher = std::make_unique<block_hasher>();
  for (copy_report& report : reports_) {
    if (cancel_flag_) break;
    copy_one(report, buffer.get(), hasher.get());
    // A row that cannot be appended is still in the whole manifest below.
    folder_->append(manifest_row_line(report, {opts_.offset, false}));
  }
  std::string reason;
  if (!folder_->finish(manifest_text(reports_, {opts_.offset, false}), &reason)) manifest_error_ = reason;
  folder_.reset();
  download_outcome outcome = download_outcome::complete;
  for (const copy_report& report : reports_)
    if (report.status != copy_status::ok) outcome = download_outcome::io_error;
  if (!manifest_error_.empty()) outcome = download_outcome::io_error;
  if (cancel_flag_) outcome = download_outcome::cancelled;
  outcome_ = static_cast<int>(outcome);
  running_ = false;
}

void download_worker::copy_one(copy_report& report, uint8_t* buffers, block_hasher* hasher) {
  const recording_entry& e = report.item->entry;
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  report.status = copy_status::failed;
  if (!is_safe_file_name(e.result.name)) {
    report.reason = "recording name is not a plain file name";
    return;
  }
  const fd_closer folder{open_folder_below(folder_->fd(), dest_subfolder_for(e), &report.reason)};
  if (folder.fd < 0) return;
  // A listed recording streams through the adapter; a recovered one is
  // read cluster by cluster along its runs.
  file_rec* source = nullptr;
  std::unique_ptr<recovered_reader> runs;
  std::function<size_t(uint8_t*, size_t)> read;
  if (e.recovered) {
    runs = std::make_unique<recovered_reader>(*e.recovered);
    read = [&](uint8_t* buffer, size_t n) { return runs->read(buffer, n); };
  } else {
    source = io.fopen(report.source_path.c_str(), "rb");
    if (!source) {
      report.reason = "recording does not open";
      return;
    }
    read = [&](uint8_t* buffer, size_t n) { return io.fread(buffer, 1, n, source); };
  }
  // The listing's verdict, or the stream's own when the core is asked now.
  std::string suspect = e.suspect;
  char why[SUSPECT_NOTE_BYTES] = "";
  if (suspect.empty() && source && io.fsuspect && io.fsuspect(source, why, sizeof why) == SUSPECT_FOUND) suspect = why;
  staged_file file;
  if (!file.create(folder.fd, e.result.name, &report.reason)) {
    if (source) io.fclose(source);
    return;
  }
  report.written_path = report.dest_path + STAGING_SUFFIX;
  bool cancelled = false;
  const bool written = copy_blocks(report, read, file.fd(), buffers, hasher, &cancelled);
  if (source) io.fclose(source);
  if (hasher) {
    report.sha256 = hasher->finish();
    report.hashed = true;
  }

  if (!written) {
    // The destination refused the bytes (a full disk): the part is of no use
    // and would only take space the manifest still needs.
    file.discard();
    report.written_path.clear();
    return;
  }
  if (report.bytes_copied >= e.result.size) {
    if (!file.commit(&report.reason)) return;
    report.written_path = report.dest_path;
    report.status = suspect.empty() ? copy_status::ok : copy_status::suspect;
    report.reason = suspect;
    return;
  }
  if (!file.keep_partial(&report.reason)) return;
  if (cancelled) {
    report.status = copy_status::cancelled;
  } else {
    report.reason = "read stopped after " + std::to_string(report.bytes_copied) + " of " +
                    std::to_string(e.result.size) + " bytes";
    if (!suspect.empty()) report.reason += "; suspect: " + suspect;
    if (runs && runs->failed()) report.reason += ": cluster " + std::to_string(runs->failed_cluster()) + " cannot be read";
  }
}

bool download_worker::copy_blocks(copy_report& report, const std::function<size_t(uint8_t*, size_t)>& read,
                                int fd, uint8_t* buffers, block_hasher* hasher, bool* cancelled) {
  for (int block = 0;; block ^= hasher ? 1 : 0) {
    uint8_t* buffer = buffers + block * DOWNLOAD_BLOCK_BYTES;
    if (cancel_flag_) {
      *cancelled = true;
      return true;
    }
    const size_t n = read(buffer, DOWNLOAD_BLOCK_BYTES);
    if (n == 0) return true;  // end of the stream, or a read the core could not make
    if (!write_all(fd, buffer, n, &report.reason)) return false;
    if (hasher) hasher->submit(buffer, n);
    report.bytes_copied += n;
    copied_bytes_ += n;
  }
}
