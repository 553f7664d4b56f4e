// Reads byte ranges of open files on a helper thread while the caller works
// on what it read before. Only pread touches the files, so the caller may
// go on using the drives meanwhile. The thread starts with the first
// ranges; when none can be started, the reads happen in start() instead.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct file_range {
  int fd;
  uint64_t offset;
  size_t length;
  uint8_t* into;
};

class read_ahead {
 public:
  read_ahead() = default;
  ~read_ahead();
  read_ahead(const read_ahead&) = delete;
  read_ahead& operator=(const read_ahead&) = delete;

  // Starts reading the ranges; the buffers stay the helper's until wait().
  void start(std::vector<file_range> ranges);
  // Waits for the ranges of the last start(); true when each was read in
  // full, false when any read failed or came out short (or none was started).
  bool wait();

 private:
  void work();

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<file_range> ranges_;
  bool busy_ = false;  // ranges_ handed over and not yet read
  bool ok_ = false;
  bool started_ = false;  // a start() not yet waited for
  bool stop_ = false;
  bool no_thread_ = false;
  std::thread helper_;
};
