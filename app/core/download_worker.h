// The download worker: one thread that copies the checked entries through
// the adapter in 1 MiB blocks into DEST/DiskDD_PartPP/YYYY-MM-DD/CCC/NAME.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/adapter_io.h"
#include "core/recording_entry.h"
#include "core/sha256.h"

constexpr size_t DOWNLOAD_BLOCK_BYTES = 1 << 20;

class BlockHasher;

enum class copy_status { ok, failed, cancelled };

// What happened to one checked entry.
struct copy_report {
  const HeldEntry* item = nullptr;
  std::string source_path;
  std::string dest_path;
  uint64_t bytes_copied = 0;  // bytes written to the destination file
  copy_status status = copy_status::cancelled;  // entries never reached stay cancelled
  std::string reason;  // why it failed; empty otherwise
  bool file_written = false;  // the destination file was created
  bool hashed = false;        // sha256 holds the hash of the bytes written
  Sha256::Digest sha256{};
  // The MP4 copy made after the download (--playable): its path and hash,
  // or why none was made; all empty when none was asked for.
  std::string playable, playable_sha256, playable_status;
};

enum class download_outcome {
  running,
  complete,   // every checked entry copied whole: "Download Completely!"
  io_error,   // some entry failed or came out short: "IO Error!"
  cancelled,  // stopped by Cancel: no message
};

class DownloadWorker {
 public:
  struct options {
    bool hash = false;                // SHA-256 of every copied file
    const adapter_io* io = nullptr;   // nullptr: the core's calls
  };

  DownloadWorker() = default;
  ~DownloadWorker();  // cancels and waits for the thread
  DownloadWorker(const DownloadWorker&) = delete;
  DownloadWorker& operator=(const DownloadWorker&) = delete;

  // Starts the thread over the checked items (pointers must stay valid
  // until it ends); false when a download is still running.
  bool Start(std::vector<const HeldEntry*> items, std::string destination, options opts);
  bool Start(std::vector<const HeldEntry*> items, std::string destination) {
    return Start(std::move(items), std::move(destination), options{});
  }
  // m_bCancel = 1; the worker stops after the current block.
  void Cancel();
  // Cancels and waits up to wait for the worker to end; true when it ended.
  // A worker still inside a read keeps running and ends on its own; the host
  // stays in its downloading state until IsRunning() turns false.
  bool StopDownload(std::chrono::milliseconds wait = std::chrono::milliseconds(260));
  // Blocks until the worker has ended.
  void Wait();

  bool IsRunning() const { return m_bRunning.load(); }
  bool CancelRequested() const { return m_bCancel.load() != 0; }
  uint64_t CopiedBytes() const { return m_copiedBytes.load(); }
  uint64_t SelectedBytes() const { return m_selectedBytes; }
  // running while the worker runs; then the outcome.
  download_outcome Outcome() const;
  // One report per checked item, in order; complete once IsRunning() is false.
  const std::vector<copy_report>& Reports() const { return reports_; }

  // Bytes of the checked items' listed sizes.
  static uint64_t SumCheckedSizes(const std::vector<const HeldEntry*>& items);

 private:
  void Run(std::string destination);
  void CopyOne(copy_report& report, const std::string& destination, uint8_t* buffers,
               BlockHasher* hasher);

  std::thread thread_;
  std::vector<copy_report> reports_;
  options opts_{};
  uint64_t m_selectedBytes = 0;
  std::atomic<int> m_bCancel{0};
  std::atomic<uint64_t> m_copiedBytes{0};
  std::atomic<bool> m_bRunning{false};
  std::atomic<int> outcome_{static_cast<int>(download_outcome::running)};
};

// The end message of an outcome, or nullptr for running and cancelled.
const char* OutcomeMessage(download_outcome outcome);
