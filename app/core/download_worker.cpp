#include "core/download_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstring>
#include <memory>

#include "core/block_hasher.h"
#include "core/dest_tree.h"
#include "core/messages.h"

namespace {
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

DownloadWorker::~DownloadWorker() {
  Cancel();
  Wait();
}

bool DownloadWorker::Start(std::vector<const HeldEntry*> items, std::string destination,
                           options opts) {
  if (IsRunning()) return false;
  Wait();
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
  thread_ = std::thread(&DownloadWorker::Run, this, std::move(destination));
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

void DownloadWorker::Run(std::string destination) {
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
    CopyOne(report, destination, buffer.get(), hasher.get());
  }
  download_outcome outcome = download_outcome::complete;
  for (const copy_report& report : reports_)
    if (report.status != copy_status::ok) outcome = download_outcome::io_error;
  if (m_bCancel) outcome = download_outcome::cancelled;
  outcome_ = static_cast<int>(outcome);
  m_bRunning = false;
}

void DownloadWorker::CopyOne(copy_report& report, const std::string& destination,
                             uint8_t* buffers, BlockHasher* hasher) {
  const RecordingEntry& e = report.item->entry;
  const adapter_io& io = opts_.io ? *opts_.io : core_adapter_io();
  report.status = copy_status::failed;
  if (!IsSafeFileName(e.result.name)) {
    report.reason = "recording name is not a plain file name";
    return;
  }
  const std::string folder = DestFolderFor(destination, e);
  if (!CreateDirectoryTree(folder)) {
    report.reason = "cannot create folder " + folder;
    return;
  }
  file_rec* source = io.fopen(report.source_path.c_str(), "rb");
  if (!source) {
    report.reason = "recording does not open";
    return;
  }
  const int fd = open(report.dest_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    report.reason = std::string("cannot create file: ") + std::strerror(errno);
    io.fclose(source);
    return;
  }
  report.file_written = true;

  bool write_failed = false;
  bool cancelled = false;
  for (int block = 0;; block ^= hasher ? 1 : 0) {
    uint8_t* buffer = buffers + block * DOWNLOAD_BLOCK_BYTES;
    if (m_bCancel) {
      cancelled = true;
      break;
    }
    const size_t n = io.fread(buffer, 1, DOWNLOAD_BLOCK_BYTES, source);
    if (n == 0) break;  // end of the stream, or a read the core could not make
    if (!write_all(fd, buffer, n, &report.reason)) {
      write_failed = true;
      break;
    }
    if (hasher) hasher->Submit(buffer, n);
    report.bytes_copied += n;
    m_copiedBytes += n;
  }
  if (close(fd) != 0 && !write_failed) {
    report.reason = std::string("write failed: ") + std::strerror(errno);
    write_failed = true;
  }
  io.fclose(source);
  if (hasher) {
    report.sha256 = hasher->Finish();
    report.hashed = true;
  }

  if (write_failed) return;
  if (report.bytes_copied >= e.result.size) {
    report.status = copy_status::ok;
  } else if (cancelled) {
    report.status = copy_status::cancelled;
  } else {
    report.reason = "read stopped after " + std::to_string(report.bytes_copied) + " of " +
                    std::to_string(e.result.size) + " bytes";
  }
}
