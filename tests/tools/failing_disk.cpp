// failing-disk: serves an image file through FUSE as MOUNTPOINT/disk, read
// only, with chosen sectors failing like those of a failing disk: a read that
// touches one fails with EIO, after a delay if asked. Every read reaches the
// program as the reader made it (direct I/O, no page cache), and
// MOUNTPOINT/reads tells how often each bad sector was read, so that tests and
// benchmarks can bound the reads of a failing sector.
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Lets tests read an image through a mount on which chosen sectors fail, and see how often they
// were tried. The options fill the single global g_disk, then the image is opened and fuse_main
// calls the four callbacks until the unmount. A read of the disk is clamped to the image, widened
// to whole sectors and judged by read_fails, which counts it under the lock; only a read that
// passes reaches pread. A read of the counts formats the same counters under the same lock. The
// bad sectors and their failure limits must be set before fuse_main; only --fail-read adds one
// later.
constexpr uint64_t SECTOR = 512;
constexpr char USAGE[] =
    "usage: failing-disk [--bad FIRST[+COUNT]]... [--fail-times N] [--fail-read N] [--delay MS] IMAGE "
    "MOUNTPOINT\n"
    "  --bad FIRST[+COUNT]  sectors FIRST .. FIRST+COUNT-1 fail (repeatable)\n"
    "  --fail-times N       a bad sector fails only its first N reads (default: every read)\n"
    "  --fail-read N        the N-th read request fails at its first sector, as if that were bad\n"
    "  --delay MS           a failing read takes MS milliseconds\n"
    "MOUNTPOINT/disk serves IMAGE; MOUNTPOINT/reads lists 'SECTOR READS FAILED' for each bad sector\n"
    "after a line 'requests R failed F sectors S'. Unmount with fusermount3 -u MOUNTPOINT.\n";

// With --fail-times 2, a sector read three times ends with reads 3, failed 2 and fails_left 0.
struct sector_count {
  uint64_t reads = 0, failed = 0;
  int64_t fails_left = -1;  // -1: for ever
};

struct disk_state {
  int fd = -1;
  uint64_t bytes = 0;
  int64_t fail_times = -1;
  uint64_t fail_request = 0;  // 0: none
  std::chrono::milliseconds delay{0};
  // Guards the map and the counters. The descriptor, size and delay are set before fuse_main and
  // only read afterwards, so they are used without it.
  std::mutex lock;
  // Sorted by sector, which read_fails needs for its range search and which puts the listing in
  // ascending order.
  std::map<uint64_t, sector_count> bad;
  // A request for eight sectors adds 1 to requests and 8 to sector_reads.
  uint64_t requests = 0, failed_requests = 0, sector_reads = 0;
};

disk_state g_disk;

// Reading this text does not change the counts, as disk_read answers it before it gets to
// read_fails.
std::string reads_text() {
  std::lock_guard<std::mutex> hold(g_disk.lock);
  std::string text = "requests " + std::to_string(g_disk.requests) + " failed " +
                     std::to_string(g_disk.failed_requests) + " sectors " +
                     std::to_string(g_disk.sector_reads) + "\n";
  for (const auto& [sector, c] : g_disk.bad)
    text += std::to_string(sector) + " " + std::to_string(c.reads) + " " + std::to_string(c.failed) + "\n";
  return text;
}

// Counts the read and says whether it fails.
bool read_fails(uint64_t first, uint64_t end) {
  std::lock_guard<std::mutex> hold(g_disk.lock);
  ++g_disk.requests;
  g_disk.sector_reads += end - first;
  // Requests count from 1, so a fail_request of 0 matches none. This must come before the scan: it
  // enters the sector in the map, so this same request already fails. The sector then stays bad
  // for as many reads as --fail-times allows.
  if (g_disk.requests == g_disk.fail_request) g_disk.bad[first].fails_left = g_disk.fail_times;
  bool fails = false;
  // The end is exclusive. The loop does not stop at the first bad sector, so each one in the range
  // is counted and charged.
  for (auto it = g_disk.bad.lower_bound(first); it != g_disk.bad.end() && it->first < end; ++it) {
    sector_count& c = it->second;
    ++c.reads;
    // A sector that has used up its failures still counts its reads but no longer fails them.
    if (c.fails_left == 0) continue;
    fails = true;
    ++c.failed;
    // The value -1 is not counted down, which keeps such a sector failing for ever.
    if (c.fails_left > 0) --c.fails_left;
  }
  if (fails) ++g_disk.failed_requests;
  return fails;
}

int disk_getattr(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
  } else if (std::strcmp(path, "/disk") == 0) {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(g_disk.bytes);
  } else if (std::strcmp(path, "/reads") == 0) {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = 1 << 20;  // read with direct I/O: the text ends where it ends
  } else {
    // FUSE callbacks report an error as a negative errno value.
    return -ENOENT;
  }
  return 0;
}

int disk_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                 fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  // Offset 0 tells libfuse that the whole listing is given in one call, so no position has to be
  // kept.
  for (const char* name : {".", "..", "disk", "reads"})
    fill(buf, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int disk_open(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, "/disk") != 0 && std::strcmp(path, "/reads") != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  // The counts file needs this too: its stated size is larger than its text, and with direct I/O a
  // short read ends the file instead of being filled up with zeros.
  fi->direct_io = 1;
  return 0;
}

int disk_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
  if (std::strcmp(path, "/reads") == 0) {
    const std::string text = reads_text();
    if (static_cast<size_t>(offset) >= text.size()) return 0;
    const size_t n = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buf, text.data() + offset, n);
    return static_cast<int>(n);
  }
  const uint64_t at = static_cast<uint64_t>(offset);
  if (at >= g_disk.bytes) return 0;
  // Clamped before counting, so sectors past the end of the image do not enter the counts.
  size = static_cast<size_t>(std::min<uint64_t>(size, g_disk.bytes - at));
  if (size == 0) return 0;
  // The start rounds down and the end rounds up: 100 bytes at offset 1000 give 1 and 3, that is
  // sectors 1 and 2.
  if (read_fails(at / SECTOR, (at + size + SECTOR - 1) / SECTOR)) {
    // The lock was released when read_fails returned, so the sleep does not hold it.
    if (g_disk.delay.count() > 0) std::this_thread::sleep_for(g_disk.delay);
    return -EIO;
  }
  size_t done = 0;
  // pread may return less than asked, so the rest is fetched in further calls; an early end of
  // file returns what was read so far.
  while (done < size) {
    const ssize_t n = ::pread(g_disk.fd, buf + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? -errno : static_cast<int>(done);
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

bool parse_number(const char* text, uint64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so an old value would look like a
  // failure.
  errno = 0;
  *out = std::strtoull(text, &end, 10);
  // strtoull would take a leading minus and wrap the number. On failure the output may already be
  // changed, so callers must go by the result.
  return errno == 0 && *end == '\0' && text[0] != '-';
}

// "10+3" marks sectors 10, 11 and 12, and "10" marks just that one. A count of 0 is refused.
bool add_bad(const std::string& range_text) {
  const size_t plus = range_text.find('+');
  uint64_t first = 0, count = 1;
  if (!parse_number(range_text.substr(0, plus).c_str(), &first)) return false;
  if (plus != std::string::npos && (!parse_number(range_text.substr(plus + 1).c_str(), &count) || count == 0))
    return false;
  // The lookup alone creates the entry, so naming a sector twice does no harm.
  for (uint64_t s = first; s < first + count; ++s) g_disk.bad[s];
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> places;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t n = 0;
    // A malformed range makes this condition false, and the option then ends in the bad-argument
    // branch.
    if (arg == "--bad" && value && add_bad(value)) {
      ++i;
    } else if (arg == "--fail-times" && parse_number(value, &n)) {
      g_disk.fail_times = static_cast<int64_t>(n);
      ++i;
    } else if (arg == "--fail-read" && parse_number(value, &n) && n > 0) {
      g_disk.fail_request = n;
      ++i;
    } else if (arg == "--delay" && parse_number(value, &n)) {
      g_disk.delay = std::chrono::milliseconds(n);
      ++i;
    } else if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] != '-') {
      places.push_back(arg);
    } else {
      std::fprintf(stderr, "failing-disk: bad argument '%s'\n%s", arg.c_str(), USAGE);
      return 2;
    }
  }
  if (places.size() != 2) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // Done after all options are read, so --fail-times also holds for a --bad given before it.
  for (auto& [sector, c] : g_disk.bad) c.fails_left = g_disk.fail_times;
  g_disk.fd = ::open(places[0].c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (g_disk.fd < 0 || ::fstat(g_disk.fd, &st) != 0) {
    std::fprintf(stderr, "failing-disk: cannot open %s: %s\n", places[0].c_str(), std::strerror(errno));
    return 1;
  }
  g_disk.bytes = static_cast<uint64_t>(st.st_size);

  fuse_operations ops{};
  ops.getattr = disk_getattr;
  ops.readdir = disk_readdir;
  ops.open = disk_open;
  ops.read = disk_read;
  // Foreground, one thread (the counts stay in order), read-only.
  std::vector<std::string> fuse_args = {argv[0], "-f", "-s", "-o", "ro,fsname=failing-disk", places[1]};
  std::vector<char*> fuse_argv;
  // The pointers lead into the strings of fuse_args, which must stay unchanged until fuse_main
  // returns.
  for (std::string& a : fuse_args) fuse_argv.push_back(a.data());
  return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &ops, nullptr);
}
