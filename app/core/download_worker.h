// The download worker: copies the checked entries in 1 MiB blocks into
// DEST/DiskDD_PartPP/YYYY-MM-DD/CCC/NAME. One reader per drive takes the
// recordings' bytes in ascending disk order, straight from the drive's file
// where the drive allows it and through the adapter otherwise; a pool of
// threads writes and hashes several files at once (core/copy_pool.h). The
// files, the reports and the manifest are the same whatever the number of
// threads.
//
// The destination is treated as evidence:
// - each file is written as NAME.part and renamed to NAME only once it is
//   complete and on the disk; a failed, cancelled or killed copy keeps what
//   it read under NAME.part, never under NAME;
// - nothing below DEST follows a symbolic link: folders are opened with
//   O_NOFOLLOW step by step, files are created with O_EXCL | O_NOFOLLOW;
// - DEST/reclift-download.lock keeps a second download out of the folder
//   while one is writing it;
// - an earlier DEST/reclift-manifest.csv is kept as reclift-manifest.N.csv;
//   the new one gets a row appended and flushed as each entry finishes and
//   is replaced as a whole (temporary name, rename) at the end, so a kill
//   or a full disk leaves a manifest that is true for every row it holds.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/adapter_io.h"
#include "core/clock_offset.h"
#include "core/copy_report.h"
#include "core/manifest.h"
#include "core/recorder_zone.h"
#include "core/recording_entry.h"

class download_folder;
class copy_pool;
class exporter;
struct lane_result;

enum class download_outcome {
  running,
  complete,   // every checked entry copied whole: "Download Completely!"
  io_error,   // some entry failed, came out short or is suspect, an
              // exporter made no artifact of a whole copy, or the
              // manifest could not be written whole: "IO Error!"
  cancelled,  // stopped by Cancel: no message
};

class download_worker {
 public:
  struct options {
    bool hash = false;               // SHA-256 of every copied file
    const adapter_io* io = nullptr;  // nullptr: the core's calls
    clock_offset offset;             // the manifest's real times, when given
    recorder_zone zone;              // the manifest's UTC instants, when given
    unsigned jobs = 0;               // threads that write and hash (2 at least
                                     // when hashing); 0: one per core
    // Exporters beyond the copy, run on each whole copy as it ends, on the
    // pool thread that finished it; an artifact of theirs that is not ok
    // ends the download in io_error.
    std::vector<const exporter*> exports;
  };

  download_worker();
  ~download_worker();  // cancels and waits for the thread
  download_worker(const download_worker&) = delete;
  download_worker& operator=(const download_worker&) = delete;

  // Starts the thread over the checked items (pointers must stay valid
  // until it ends). Creates destination (following the links of that path:
  // the user chose it), takes its lock and starts its manifest first; false
  // when this worker is still running or the folder is refused, with the
  // reason in start_error().
  bool start(std::vector<const held_entry*> items, std::string destination, options opts);
  bool start(std::vector<const held_entry*> items, std::string destination) {
    return start(std::move(items), std::move(destination), options{});
  }
  // Sets the cancel flag; the worker stops after the blocks it has read.
  void cancel();
  // Cancels and waits up to limit for the worker to end; true when it ended.
  // A worker still inside a read keeps running and ends on its own; the host
  // stays in its downloading state until is_running() turns false.
  bool stop_download(std::chrono::milliseconds limit = std::chrono::milliseconds(260));
  // Blocks until the worker has ended.
  void wait();
  // Blocks until the worker has ended or limit has passed; true when ended.
  bool wait_for(std::chrono::milliseconds limit);

  bool is_running() const { return running_.load(); }
  bool cancel_requested() const { return cancel_flag_.load() != 0; }
  uint64_t copied_bytes() const { return copied_bytes_.load(); }
  // Entries finished so far, whatever became of them.
  size_t entries_done() const { return entries_done_.load(); }
  uint64_t selected_bytes() const { return selected_bytes_; }
  // running while the worker runs; then the outcome.
  download_outcome outcome() const;
  // One report per checked item, in order; complete once is_running() is false.
  const std::vector<copy_report>& reports() const { return reports_; }
  // Why the last start was refused.
  const std::string& start_error() const { return start_error_; }
  // Once ended: why the manifest is not whole, or empty when it is.
  const std::string& manifest_error() const { return manifest_error_; }
  // The name the folder's earlier manifest was kept under, or empty.
  const std::string& kept_manifest() const { return kept_manifest_; }

  // Bytes of the checked items' listed sizes.
  static uint64_t sum_checked_sizes(const std::vector<const held_entry*>& items);

 private:
  struct entry_job;
  void run();
  // Opens the source, asks whether it is suspect and maps it (core only).
  void plan_entry(size_t index);
  // The entries of one drive shared out among its readers.
  std::vector<std::vector<size_t>> reader_groups(const std::vector<size_t>& entries, unsigned threads) const;
  // A reader of a drive: the entries' bytes in disk order, at most max_open
  // of them started and unfinished at a time.
  void read_drive(const std::vector<size_t>& entries, size_t max_open, copy_pool& pool);
  // Reads an entry through the adapter from a stream offset to its end.
  void read_through_adapter(size_t index, uint64_t from, copy_pool& pool);
  // Where the stream cannot be read at pos: reopens it there and reads the
  // sectors of up to one block through the salvaging read, unreadable ones
  // zero-filled and noted as holes. The bytes put in block (0 when the
  // stream cannot be mapped there); the stream is left after them.
  size_t salvage_block(size_t index, file_rec*& source, uint64_t pos, uint8_t* block);
  int open_entry(size_t index);
  void finish_entry(size_t index, const lane_result& result);
  // The entry's artifacts: its copy's, then (a whole copy, not cancelled)
  // each exporter's.
  void make_artifacts(size_t index, bool run_exports);
  // Appends the rows of the entries finished in order so far.
  void entry_done(size_t index);
  manifest_extras manifest_columns() const;

  std::thread thread_;
  std::vector<copy_report> reports_;
  std::vector<entry_job> jobs_;
  std::mutex rows_mutex_;
  std::mutex reserve_mutex_;
  std::vector<bool> done_;
  size_t rows_appended_ = 0;
  std::unique_ptr<download_folder> folder_;
  std::string start_error_;
  std::string manifest_error_;
  std::string kept_manifest_;
  std::string destination_;
  bool any_recovered_ = false;  // the manifest names how complete each recovered recording is
  options opts_{};
  uint64_t selected_bytes_ = 0;
  std::atomic<int> cancel_flag_{0};
  std::atomic<uint64_t> copied_bytes_{0};
  std::atomic<size_t> entries_done_{0};
  std::atomic<bool> running_{false};
  std::mutex ended_mutex_;
  std::condition_variable ended_;
  std::atomic<int> outcome_{static_cast<int>(download_outcome::running)};
};

// The end message of an outcome, or nullptr for running and cancelled.
const char* outcome_message(download_outcome outcome);
