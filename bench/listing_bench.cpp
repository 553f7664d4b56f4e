// Listing speed on one large sparse partition (2^31 sectors, 2 MiB clusters)
// holding tens of thousands of one-cluster recordings of 16 channels over
// 30 days: the day listing, and one day listed for every channel folder
// 001..128 (most of them empty), against plain sequential reads of the
// index area and of the directory sectors of the recorded clusters.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/print.h"
#include "mount_fixture.h"
#include "qv.h"
#include "volume/fstime.h"
#include "zizo_volume.h"

namespace {
constexpr uint64_t PART_SECTORS = 1ull << 31;
constexpr uint32_t K = 4096;
constexpr uint32_t CHANNELS = 16;
constexpr uint32_t DAYS = 30;
constexpr uint32_t FILES_PER_DAY = 1600;  // 100 per channel, interleaved
constexpr int RUNS = 5;

void discard(const char*, void*) {}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's times keep their order. The vector must not be empty; for the five
// runs here the result is the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Builds the partition in memory. Each recording needs a directory item and an index byte that
// agree on its channel, and the header goes in last because end_time1 is known only after the
// loop.
sparse_disk make_disk(pdp_t* header_out) {
  sparse_disk disk;
  disk.capacity = PART_SECTORS;
  write_disk_label(disk, {{0, PART_SECTORS}});
  pdp_t h = formatted_header(0, PART_SECTORS, K, 0);
  const uint32_t files = DAYS * FILES_PER_DAY;
  h.current_cluster = h.rev_clus + files - 1;
  h.start_time1 = pack_time(24, 3, 1, 0, 0, 0);
  // Runs on across the days without a reset, so recordings fill consecutive clusters up to
  // current_cluster.
  uint32_t c = h.rev_clus;
  uint32_t last_end = 0;
  for (uint32_t day = 0; day < DAYS; ++day) {
    const uint32_t day_start = time_add(h.start_time1, static_cast<int32_t>(day * 86400));
    for (uint32_t i = 0; i < FILES_PER_DAY; ++i, ++c) {
      // Sixteen files, one per channel, share a start time, and the next sixteen start 50 s later.
      // The last round (i / 16 = 99) starts 4950 s after midnight, so no recording crosses into
      // another day.
      const uint32_t t = time_add(day_start, static_cast<int32_t>((i / CHANNELS) * 50));
      last_end = time_add(t, 45);
      write_dir_item(disk, h, c, single_cluster_item(c, t, last_end, c % CHANNELS));
      // 0x40 is state 1 in the top two bits, the mark of a recording that is a single cluster; the
      // channel sits below it. Byte c % 512 of index sector c / 512 belongs to cluster c.
      disk.sector(h.index_off + c / 512)[c % 512] = static_cast<uint8_t>(0x40 | (c % CHANNELS));
    }
  }
  h.end_time1 = last_end;
  write_header(disk, h);
  *header_out = h;
  return disk;
}

// Counts the entries that match a pattern. qv_findfirst already delivers the first one, hence the
// count from 1; a handle of -1 means no match and needs no close.
int list_all(const std::string& pattern) {
  uint8_t result[128];
  const intptr_t handle = qv_findfirst(pattern.c_str(), result);
  if (handle == -1) return 0;
  int found = 1;
  while (qv_findnext(handle, result) == 0) ++found;
  qv_findclose(handle);
  return found;
}

double plain_reads(const std::string& path, uint64_t first, uint64_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<uint8_t> buf(512 * 16);
  const auto start = std::chrono::steady_clock::now();
  // Reads 16 sectors at a time, so the last request may run past the range when count is not a
  // multiple of 16. Only an error stops the loop, not a short read.
  for (uint64_t s = first; s < first + count; s += 16) {
    if (::pread(fd, buf.data(), buf.size(), static_cast<off_t>(s * 512)) < 0) break;
  }
  const double t = seconds_since(start);
  ::close(fd);
  return t;
}
}  // namespace

int main() {
  pdp_t h{};
  const sparse_disk disk = make_disk(&h);
  image_drives drives({disk});
  std::printf("partition: %llu sectors, %u clusters, %u recordings of %u channels over %u days\n",
              static_cast<unsigned long long>(PART_SECTORS), h.total_clus, DAYS * FILES_PER_DAY, CHANNELS,
              DAYS);

  fs_set_print_sink(discard, nullptr);
  int mounted = 0;
  const uint32_t no_shutdown = 0;
  // Start-up runs once and outside the timed loop, so the times below cover listing alone.
  qv_file_sys_init(&mounted, &no_shutdown);

  std::vector<double> days_times, channels_times;
  int days = 0, recordings = 0;
  for (int run = 0; run < RUNS; ++run) {
    auto start = std::chrono::steady_clock::now();
    days = list_all("/mnt/idea0/*");
    days_times.push_back(seconds_since(start));
    start = std::chrono::steady_clock::now();
    // Reset in each run, so the printed total is that of one pass and not the sum of five.
    recordings = 0;
    // Only 16 channels have recordings, so at least 112 of these folders are empty and the time
    // includes finding that out.
    for (int ch = 1; ch <= 128; ++ch) {
      char pattern[64];
      std::snprintf(pattern, sizeof pattern, "/mnt/idea0/2024-03-15/%03d/*", ch);
      recordings += list_all(pattern);
    }
    channels_times.push_back(seconds_since(start));
  }
  fs_set_print_sink(nullptr, nullptr);

  const uint64_t index_sectors = (h.total_clus + 511) / 512;
  // Sixteen directory items fit in a sector, so the 48000 recordings take 3000 sectors.
  const uint64_t dir_sectors = (DAYS * FILES_PER_DAY + 15) / 16;
  std::vector<double> index_times, dir_times;
  for (int run = 0; run < RUNS; ++run) {
    index_times.push_back(plain_reads(drives.path(0), h.index_off, index_sectors));
    // The first rev_clus / 16 directory sectors belong to reserved clusters and are skipped.
    dir_times.push_back(plain_reads(drives.path(0), h.dir_off + h.rev_clus / 16, dir_sectors));
  }
  std::printf("day listing: %d days, median %.3f ms\n", days, median(days_times) * 1e3);
  std::printf("one day, channels 001..128: %d recordings, median %.3f ms\n", recordings,
              median(channels_times) * 1e3);
  std::printf("plain read of the index area (%llu sectors): median %.3f ms\n",
              static_cast<unsigned long long>(index_sectors), median(index_times) * 1e3);
  std::printf("plain read of the recorded clusters' directory sectors (%llu): median %.3f ms\n",
              static_cast<unsigned long long>(dir_sectors), median(dir_times) * 1e3);
  return 0;
}
