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

const char* OutcomeMessage(download_outcome outcome) {
  switch (outcome) {
    case download_outcome::complete:
      return MSG_DOWNLOAD_COMPLETE;
    case download_outcome::io_error:
      return MSG_IO_ERROR;
    default:
      return nullptr;
  }
}

uint64_t DownloadWorker::SumCheckedSizes(const std::vector<const HeldEntry*>& items) {
  uint64_t sum = 0;
  for (const HeldEntry* item : items)
    if (item && item->checked) sum += item->entry.result.size;
  return sum;
}

DownloadWorker::DownloadWorker() = default;

DownloadWorker::~DownloadWorker() {
  Cancel();
  Wait();
}

bool DownloadWorker::Start(std::vector<const HeldEntry*> items, std::string destination,
                           options opts) {
  if (IsRunning()) {
    start_error_ = "a download is still running";
    return false;
  }
  Wait();
  start_error_.clear();
  manifest_error_.clear();
  kept_manifest_.clear();
  if (!CreateDirectoryTree(destination)) {
    start_error_ = "cannot create " + destination;
    return false;
  }
  auto folder = std::make_unique<download_folder>();
  if (!folder->open(destination, ManifestHeader({opts.offset, false}), &start_error_)) return false;
  folder_ = std::move(folder);
  kept_manifest_ = folder_->kept_manifest();
  opts_ = opts;
  reports_.clear();
  for (const HeldEntry* item : items) {
    if (!item || !item->checked) continue;
    copy_report r;
    r.item = item;
    r.source_path = SourcePathFor(item->entry);
    r.dest_path = DestFolderFor(destination, item->entry) + item->entry.result.name;
    reports_.push_back(std::move(r));
  }
  m_selectedBytes = SumCheckedSizes(items);
  m_bCancel = 0;
  m_copiedBytes = 0;
  outcome_ = static_cast<int>(download_outcome::running);
  m_bRunning = true;
  thread_ = std::thread(&DownloadWorker::Run, this);
  return true;
}

void DownloadWorker::Cancel() { m_bCancel = 1; }

bool DownloadWorker::StopDownload(std::chrono::milliseconds wait) {
  Cancel();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (IsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (IsRunning()) return false;
  Wait();
  return true;
}

void DownloadWorker::Wait() {
  if (thread_.joinable()) thread_.join();
}

download_outcome DownloadWorker::Outcome() const {
  return static_cast<download_outcome>(outcome_.load());
}

void DownloadWorker::Run() {
  // Two blocks when hashing: the hasher reads one while the next is copied.
  const size_t blocks = opts_.hash ? 2 : 1;
  // Page-aligned: copies out of the page cache into an unaligned buffer run
  // several times slower.
  const std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
      static_cast<uint8_t*>(std::aligned_alloc(4096, blocks * DOWNLOAD_BLOCK_BYTES)), &std::free);
  if (!buffer) throw std::bad_alloc();
  std::unique_ptr<BlockHasher> hasher;
  if (opts_.hash) hasher = std::make_unique<BlockHasher>();
  for (copy_report& report : reports_) {
    if (m_bCancel) break;
    CopyOne(report, buffer.get(), hasher.get());
    // A row that cannot be appended is still in the whole manifest below.
    folder_->append(ManifestRow(report, {opts_.offset, false}));
  }
  std::string reason;
  if (!folder_->finish(ManifestText(reports_, {opts_.offset, false}), &reason)) manifest_error_ = reason;
  folder_.reset();
  download_outcome outcome = download_outcome::complete;
  for (const copy_report& report : reports_)
    if (report.status != copy_status::ok) outcome = download_outcome::io_error;
  if (!manifest_error_.empty()) outcome = download_outcome::io_error;
  if (m_bCancel) outcome = download_outcome::cancelled;
  outcome_ = static_cast<int>(outcome);
  m_bRunning = false;
}

void DownloadWorker::CopyOne(copy_report& report, uint8_t* buffers, BlockHasher* hasher) {
  const RecordingEntry& e = report.item->entry;
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  report.status = copy_status::failed;
  if (!IsSafeFileName(e.result.name)) {
    report.reason = "recording name is not a plain file name";
    return;
  }
  const fd_closer folder{OpenFolderBelow(folder_->fd(), DestSubfolderFor(e), &report.reason)};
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
  const bool written = CopyBlocks(report, read, file.fd(), buffers, hasher, &cancelled);
  if (source) io.fclose(source);
  if (hasher) {
    report.sha256 = hasher->Finish();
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

bool DownloadWorker::CopyBlocks(copy_report& report, const std::function<size_t(uint8_t*, size_t)>& read,
                                int fd, uint8_t* buffers, BlockHasher* hasher, bool* cancelled) {
  for (int block = 0;; block ^= hasher ? 1 : 0) {
    uint8_t* buffer = buffers + block * DOWNLOAD_BLOCK_BYTES;
    if (m_bCancel) {
      *cancelled = true;
      return true;
    }
    const size_t n = read(buffer, DOWNLOAD_BLOCK_BYTES);
    if (n == 0) return true;  // end of the stream, or a read the core could not make
    if (!write_all(fd, buffer, n, &report.reason)) return false;
    if (hasher) hasher->Submit(buffer, n);
    report.bytes_copied += n;
    m_copiedBytes += n;
  }
}
