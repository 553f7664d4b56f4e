/*
 * Prints how far a copy has come, with rate and time left averaged since construction. update may
 * skip a call between two plain lines, while finish shows the count regardless and must come last,
 * as it ends the terminal line. Both go through show, which reads the clock again.
 */
#include "download_progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr auto PLAIN_LINE_EVERY = std::chrono::seconds(2);
constexpr double MiB = 1024.0 * 1024.0;
}  // namespace

download_progress::download_progress(uint64_t total_bytes)
    : total_(total_bytes),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      last_shown_(start_) {}

void download_progress::update(uint64_t copied) {
  const auto now = std::chrono::steady_clock::now();
  // last_shown_ starts equal to start_, so the first plain line appears after two seconds.
  if (!terminal_ && now - last_shown_ < PLAIN_LINE_EVERY) return;
  last_shown_ = now;
  show(copied);
}

void download_progress::finish(uint64_t copied) {
  show(copied);
  if (terminal_) std::fputc('\n', stderr);
}

void download_progress::show(uint64_t copied) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? copied / seconds : 0;  // bytes per second
  const int percent = total_ == 0 ? 100 : static_cast<int>(static_cast<double>(copied) / total_ * 100);
  const uint64_t left = copied < total_ ? total_ - copied : 0;
  char eta[32] = "--";
  if (rate > 0) {
    // Adding 0.5 rounds to the nearest second; 3725 seconds then print as 1:02:05.
    const long s = static_cast<long>(left / rate + 0.5);
    std::snprintf(eta, sizeof eta, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  }
  // On a terminal, \r returns to the line's start and \033[K erases what a longer earlier text
  // left behind.
  std::fprintf(stderr, "%s%llu of %llu bytes (%d%%), %.1f MiB/s, %s left%s", terminal_ ? "\r" : "",
               static_cast<unsigned long long>(copied), static_cast<unsigned long long>(total_),
               percent > 100 ? 100 : percent, rate / MiB, eta, terminal_ ? "\033[K" : "\n");
}
