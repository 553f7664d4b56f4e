/*
 * Hands a list of file ranges to one helper thread and later reports whether all were filled. With
 * a helper running, the shared state changes under lock_, and changed_ wakes either side. Each
 * start() needs a wait() before the next, or the new ranges can be lost.
 */
#include "volume/read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

bool read_range(const file_range& r) {
  size_t done = 0;
  while (done < r.length) {
    const ssize_t n = ::pread(r.fd, r.into + done, r.length - done, static_cast<off_t>(r.offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 means the file ended early, which fails the range.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool read_all(const std::vector<file_range>& ranges) {
  for (const file_range& r : ranges) {
    if (!read_range(r)) return false;
  }
  return true;
}

}  // namespace

read_ahead::~read_ahead() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  helper_.join();
}

void read_ahead::start(std::vector<file_range> ranges) {
  if (!helper_.joinable() && !no_thread_) {
    try {
      helper_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
    }
  }
  if (!helper_.joinable()) {
    // busy_ stays false here, so wait() returns at once with this result.
    ok_ = read_all(ranges);
    started_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    ranges_ = std::move(ranges);
    busy_ = true;
    started_ = true;
  }
  changed_.notify_all();
}

bool read_ahead::wait() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !busy_; });
  const bool ok = started_ && ok_;
  started_ = false;
  return ok;
}

void read_ahead::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return busy_ || stop_; });
    if (stop_) return;
    // Taken out under the lock so that the slow reads can run without it.
    const std::vector<file_range> ranges = std::move(ranges_);
    hold.unlock();
    const bool ok = read_all(ranges);
    hold.lock();
    ok_ = ok;
    busy_ = false;
    changed_.notify_all();
  }
}
