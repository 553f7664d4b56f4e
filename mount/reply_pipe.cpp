/*
 * Each thread owns one pipe, reused from reply to reply. A request first makes the pipe empty and
 * large enough, then splices every piece into it in order; a failure at either step gives -1, and
 * the caller must then read the bytes another way.
 */
#include "reply_pipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

class reply_pipe {
 public:
  ~reply_pipe() { close_both(); }

  // True when the pipe is empty and can hold bytes.
  bool ready(size_t bytes) {
    int queued = 0;
    // Bytes left over from a reply that was not taken: start afresh.
    if (ends_[0] >= 0 && (ioctl(ends_[0], FIONREAD, &queued) != 0 || queued != 0)) close_both();
    if (ends_[0] < 0) {
      if (pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
      const int size = fcntl(ends_[0], F_GETPIPE_SZ);
      capacity_ = size > 0 ? static_cast<size_t>(size) : 0;
    }
    if (capacity_ < bytes) {
      const int size = fcntl(ends_[0], F_SETPIPE_SZ, static_cast<int>(bytes));
      if (size > 0) capacity_ = static_cast<size_t>(size);
    }
    return capacity_ >= bytes;
  }

  bool fill(const std::vector<file_piece>& pieces) {
    for (const file_piece& p : pieces) {
      // splice advances this copy and leaves the descriptor's own file position alone.
      loff_t at = static_cast<loff_t>(p.offset);
      for (size_t left = p.length; left > 0;) {
        const ssize_t n = splice(p.fd, &at, ends_[1], nullptr, left, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended inside the piece. Closing the pipe drops what was already
        // spliced, so a partial reply is never handed out.
        if (n <= 0) {
          close_both();
          return false;
        }
        left -= static_cast<size_t>(n);
      }
    }
    return true;
  }

  int read_end() const { return ends_[0]; }

 private:
  void close_both() {
    for (int& fd : ends_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    capacity_ = 0;
  }

  int ends_[2] = {-1, -1};
  size_t capacity_ = 0;
};

}  // namespace

int splice_into_reply_pipe(const std::vector<file_piece>& pieces, size_t total) {
  thread_local reply_pipe pipe;
  if (total > static_cast<size_t>(INT32_MAX) || !pipe.ready(total) || !pipe.fill(pieces)) return -1;
  return pipe.read_end();
}
