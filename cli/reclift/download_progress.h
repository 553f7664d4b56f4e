// The download's progress line on standard error: bytes, percent, rate and
// time left; rewritten in place on a terminal, one line at a time otherwise.
#pragma once
#include <chrono>
#include <cstdint>

class download_progress {
 public:
  explicit download_progress(uint64_t total_bytes);
  // Shows the count when it is time to (every update on a terminal, every
  // few seconds otherwise).
  void update(uint64_t copied);
  // The last state, and the line ended.
  void finish(uint64_t copied);

 private:
  void show(uint64_t copied);
  uint64_t total_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_shown_;
};
