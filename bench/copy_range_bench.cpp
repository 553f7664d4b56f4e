// copy-range-bench SOURCE DEST_DIR [MIB]: the ways a download can move a
// file's bytes to the destination while the hash still reads them, timed
// on the first MIB MiB (default 2048) of SOURCE (best of 3 each):
//   pread+write           read into a buffer (hashed there), write the buffer
//   pread+copy_file_range read into a buffer for the hash, the kernel copies
//   pread+splice          read for the hash, the kernel moves the file's pages
//                         through a pipe into the destination
//   copy_file_range       the kernel copies, nothing read (no hash: the bound)
// The hash itself is left out: it costs the same in every way.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr size_t BLOCK = 1 << 20;

bool full_pread(int fd, uint8_t* out, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t got = pread(fd, out, n, at);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
    at += got;
  }
  return true;
}

bool full_write(int fd, const uint8_t* in, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, in, n);
    if (put <= 0) return false;
    in += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool full_copy_range(int from, off_t at, int to, size_t n) {
  while (n > 0) {
    loff_t in = at;
    const ssize_t moved = copy_file_range(from, &in, to, nullptr, n, 0);
    if (moved <= 0) {
      if (moved < 0) std::perror("copy_file_range");
      return false;
    }
    at += moved;
    n -= static_cast<size_t>(moved);
  }
  return true;
}

bool full_splice(int from, off_t at, int to, size_t n, const int pipe_fds[2]) {
  while (n > 0) {
    loff_t in = at;
    const ssize_t got = splice(from, &in, pipe_fds[1], nullptr, n, SPLICE_F_MOVE);
    if (got <= 0) return false;
    for (ssize_t left = got; left > 0;) {
      const ssize_t put = splice(pipe_fds[0], nullptr, to, nullptr, static_cast<size_t>(left), SPLICE_F_MOVE);
      if (put <= 0) return false;
      left -= put;
    }
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Seconds for one way of copying bytes bytes; -1 when a call failed.
double run_once(int way, int source, const std::string& dest, uint64_t bytes, uint8_t* buffer,
                const int pipe_fds[2]) {
  unlink(dest.c_str());
  const int out = open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (uint64_t at = 0; ok && at < bytes; at += BLOCK) {
    const off_t offset = static_cast<off_t>(at);
    if (way != 3) ok = full_pread(source, buffer, BLOCK, offset);
    if (!ok) break;
    switch (way) {
      case 0: ok = full_write(out, buffer, BLOCK); break;
      case 1: ok = full_copy_range(source, offset, out, BLOCK); break;
      case 2: ok = full_splice(source, offset, out, BLOCK, pipe_fds); break;
      default: ok = full_copy_range(source, offset, out, BLOCK); break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(out);
  unlink(dest.c_str());
  return ok ? seconds : -1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy-range-bench SOURCE DEST_DIR [MIB]\n");
    return 2;
  }
  const uint64_t bytes = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2048) * BLOCK;
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(4096, BLOCK));
  if (source < 0 || !buffer) {
    std::fprintf(stderr, "copy-range-bench: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string dest = std::string(argv[2]) + "/copy-range-bench.out";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  fcntl(pipe_fds[1], F_SETPIPE_SZ, static_cast<int>(BLOCK));
  const char* names[] = {"pread+write", "pread+copy_file_range", "pread+splice", "copy_file_range"};
  double best[4] = {-1, -1, -1, -1};
  for (int round = 0; round < 3; ++round)
    for (int way = 0; way < 4; ++way) {
      const double t = run_once(way, source, dest, bytes, buffer, pipe_fds);
      if (t > 0 && (best[way] < 0 || t < best[way])) best[way] = t;
    }
  for (int way = 0; way < 4; ++way) {
    if (best[way] < 0)
      std::printf("%-22s failed\n", names[way]);
    else
      std::printf("%-22s %6.3f s %6.2f GB/s\n", names[way], best[way],
                  static_cast<double>(bytes) / best[way] / 1e9);
  }
  std::free(buffer);
  close(source);
  return 0;
}
