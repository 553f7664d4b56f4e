// The recover scan of a large partition against a raw sequential read of
// its directory area (both copies), page cache warm for both; the fastest
// and the median of nine runs of each.
// Usage: recover_scan_bench IMAGE   (IMAGE from zizo-mkimage --sparse, see
// recover_scan_bench.sh)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/print.h"
#include "drive_env.h"
#include "file/recover_scan.h"
#include "qv.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace {
constexpr int RUNS = 9;
constexpr size_t CHUNK = 1 << 20;

void discard(const char*, void*) {}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest run: on a shared machine the others only add waiting.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Reads sectors [first, first + count) of the image in 1 MiB pieces.
double raw_read(int fd, uint64_t first, uint64_t count) {
  std::vector<uint8_t> buf(CHUNK);
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t at = first * 512, end = (first + count) * 512; at < end; at += CHUNK) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(CHUNK, end - at));
    if (::pread(fd, buf.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) {
      std::fprintf(stderr, "raw read failed\n");
      break;
    }
  }
  return seconds_since(start);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recover_scan_bench IMAGE\n");
    return 2;
  }
  drive_env drives({argv[1]}, true);
  fs_set_print_sink(discard, nullptr);
  int mounted = 0;
  set_fs_adapt(1);
  qv_file_sys_init(&mounted, nullptr);
  pdp_t* p = get_pdp(0, 0);
  if (!p) {
    std::fprintf(stderr, "no partition 0 on %s\n", argv[1]);
    return 1;
  }
  const uint64_t dir_sectors = p->total_clus / 16 + 1;
  std::printf(
      "partition: %u clusters of %u sectors, head %u, section 2 %u..%u; directory %llu sectors a copy\n",
      p->total_clus, p->sec_pre_clus, p->current_cluster, p->start_cluster2, p->end_cluster2,
      static_cast<unsigned long long>(dir_sectors));
  const int fd = ::open(argv[1], O_RDONLY);
  std::vector<double> raw, scan;
  std::vector<recovered_chain> found;
  for (int i = 0; i < RUNS; ++i) {
    raw.push_back(raw_read(fd, p->start_sector + p->dir_off, dir_sectors) +
                  raw_read(fd, p->start_sector + p->second_dir, dir_sectors));
    const auto start = std::chrono::steady_clock::now();
    recover_scan(p, &found);
    scan.push_back(seconds_since(start));
  }
  ::close(fd);
  uint64_t clusters = 0;
  for (const recovered_chain& r : found) clusters += r.info.cluster_count;
  std::printf("recover scan: %zu recordings, %llu clusters; fastest %.1f ms, median %.1f ms over %d runs\n",
              found.size(), static_cast<unsigned long long>(clusters), fastest(scan) * 1e3,
              median(scan) * 1e3, RUNS);
  std::printf("raw read of both directory copies (1 MiB pieces): fastest %.1f ms, median %.1f ms\n",
              fastest(raw) * 1e3, median(raw) * 1e3);
  std::printf("ratio: %.2f fastest, %.2f median\n", fastest(scan) / fastest(raw), median(scan) / median(raw));
  return 0;
}
