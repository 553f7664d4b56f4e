// Start-up of one large sparse partition (2^31 sectors, 2 MiB clusters,
// a few thousand one-cluster files, collisions and a section 2) compared
// with plain reads of the sectors start-up touches.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/print.h"
#include "mount_fixture.h"
#include "qv.h"
#include "sektal.h"
#include "volume/fstime.h"
#include "zizo_volume.h"

namespace {
constexpr uint64_t PART_SECTORS = 1ull << 31;
constexpr uint32_t K = 4096;
constexpr uint32_t FILES = 5000;
constexpr uint32_t COLLISIONS = 40;
constexpr int RUNS = 5;

void discard(const char*, void*) {}

// Builds a partition with two recorded sections. The first holds FILES clusters from rev_clus on;
// the second starts after a gap of 255 clusters, reaches to the last cluster and has the earlier
// dates in the header.
sparse_disk make_large_disk(pdp_t* header_out) {
  sparse_disk disk;
  disk.capacity = PART_SECTORS;
  write_disk_label(disk, {{0, PART_SECTORS}});
  pdp_t h = formatted_header(0, PART_SECTORS, K, 0);
  const uint32_t r = h.rev_clus;
  h.current_cluster = r + FILES - 1;
  h.start_time1 = pack_time(11, 3, 1, 0, 0, 0);
  h.end_time1 = pack_time(11, 3, 14, 0, 0, 0);
  h.start_cluster2 = h.current_cluster + 256;
  h.end_cluster2 = h.total_clus - 1;
  h.start_time2 = pack_time(11, 1, 1, 0, 0, 0);
  h.end_time2 = pack_time(11, 2, 1, 0, 0, 0);
  // Has to equal the length of the list built below, which gets half its entries from each
  // section.
  h.collision_count = COLLISIONS;
  write_header(disk, h);
  std::vector<uint32_t> list;
  // Steps of 5000 / 25 = 200 clusters put the 20 entries at r + 100 to r + 3900, all within the
  // files of the first section.
  for (uint32_t i = 0; i < COLLISIONS / 2; ++i) list.push_back(r + 100 + i * (FILES / 25));
  // These land 1000 to 2900 clusters into section 2, inside the 3000 that get directory items
  // below.
  for (uint32_t i = 0; i < COLLISIONS / 2; ++i) list.push_back(h.start_cluster2 + 1000 + i * 100);
  write_collisions(disk, h, list);
  uint32_t t = h.start_time1;
  for (uint32_t c = r; c <= h.current_cluster; ++c) {
    write_dir_item(disk, h, c, single_cluster_item(c, t, time_add(t, 60), c % 16));
    disk.sector(h.index_off + c / 512)[c % 512] = static_cast<uint8_t>(0x40 | (c % 16));
    // Each file lasts 60 s and the next starts a second after it ends, so no two overlap.
    t = time_add(t, 61);
  }
  // Only the first 3000 clusters of section 2 are filled; t simply runs on from the first section.
  for (uint32_t c = h.start_cluster2; c < h.start_cluster2 + 3000; ++c) {
    write_dir_item(disk, h, c, single_cluster_item(c, t, time_add(t, 60), c % 16));
    t = time_add(t, 61);
  }
  *header_out = h;
  return disk;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Header, collision sector and every sector below data_off in runs of
// `run` sectors, as start-up reads them.
double plain_reads(const std::string& path, const pdp_t& h, uint32_t run) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<uint8_t> buf(512ull * run);
  const auto start = std::chrono::steady_clock::now();
  // Three single-sector reads, counted as the + 3 in the number of reads that main prints. After a
  // failure ok stays false and the remaining reads are skipped.
  bool ok = ::pread(fd, buf.data(), 512, 30 * 512) == 512;
  ok = ok && ::pread(fd, buf.data(), 512, 34 * 512) == 512;
  ok = ok && ::pread(fd, buf.data(), 512, 38 * 512) == 512;
  // Every read must fill the buffer, so the last one may reach beyond data_off. With data_off
  // 69120 and runs of 2048 there are 34 reads, ending at sector 69632.
  for (uint64_t off = 0; off < h.data_off; off += run) {
    ok = ok && ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(off * 512)) ==
                   static_cast<ssize_t>(buf.size());
  }
  const double s = seconds_since(start);
  ::close(fd);
  // A failure is only reported; the time is still returned and enters the median.
  if (!ok) std::fprintf(stderr, "plain read failed\n");
  return s;
}
}  // namespace

int main() {
  pdp_t h{};
  const sparse_disk disk = make_large_disk(&h);
  image_drives drives({disk});
  const std::string path = drives.path(0);
  std::printf(
      "partition: %llu sectors, %u clusters of %u sectors, data_off %u, %u files, "
      "%u collisions\n",
      static_cast<unsigned long long>(PART_SECTORS), h.total_clus, K, h.data_off, FILES, COLLISIONS);

  fs_set_print_sink(discard, nullptr);
  std::vector<double> init_times;
  int result = -1, mounted = 0;
  for (int i = 0; i < RUNS; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // Start-up is repeated in the same process. result and mounted keep the values of the last
    // run, while every run adds a time.
    result = qv_file_sys_init(&mounted, nullptr);
    init_times.push_back(seconds_since(start));
  }
  fs_set_print_sink(nullptr, nullptr);
  std::vector<double> plain16, plain2048;
  for (int i = 0; i < RUNS; ++i) {
    // Both request sizes cover the same sectors, which shows how much of the time is due to the
    // number of calls.
    plain16.push_back(plain_reads(path, h, 16));
    plain2048.push_back(plain_reads(path, h, 2048));
  }
  std::printf("qv_file_sys_init: result %d, mounted %d, median %.3f ms over %d runs\n", result, mounted,
              median(init_times) * 1e3, RUNS);
  std::printf("plain reads, 16-sector runs (%u reads): median %.3f ms\n", h.data_off / 16 + 3,
              median(plain16) * 1e3);
  std::printf("plain reads, 2048-sector runs: median %.3f ms\n", median(plain2048) * 1e3);
  return 0;
}
