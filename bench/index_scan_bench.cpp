// Index scans over the index of a 1 TiB partition (524288 clusters of
// 2 MiB, 1024 index sectors): one full pass per scan mode that finds
// nothing, with the sectors each pass reads from the disk and its time.
#include <chrono>
#include <cstdio>

#include "file/index.h"
#include "volume/cache.h"
#include "zizo_areas.h"

namespace {
constexpr int RUNS = 5;

void run(const char* name, pdp_t* pdp, zizo_areas::memory_disk& disk, int mode, uint32_t start,
         uint32_t end) {
  double best = 1e30;
  int reads = 0;
  for (int i = 0; i < RUNS; ++i) {
    init_buffers();  // cold cache: every pass reads its sectors from the disk
    disk.clear_counters();
    uint32_t out = 0;
    auto t0 = std::chrono::steady_clock::now();
    int rc = next_clus(pdp, mode, start, end, &out, 4);
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 3) std::printf("%s: unexpected result %d\n", name, rc);
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (ms < best) best = ms;
    reads = disk.reads();
  }
  std::printf("%-22s %8u clusters  %5d sector reads  %8.3f ms\n", name,
              start > end ? start - end : end - start, reads, best);
}
}  // namespace

int main() {
  zizo_areas::area_geometry g;
  g.total_clus = 524288;
  g.index_off = 67840;
  g.data_off = 69120;
  g.sec_pre_clus = 4096;
  g.rev_clus = 64;
  zizo_areas::memory_disk disk(zizo_areas::disk_sectors_for(g));
  pdp_t pdp{};
  zizo_areas::fill_pdp(&pdp, g);
  pdp.current_cluster = g.total_clus - 1;
  zizo_areas::fill_index(disk, pdp, 0x05);                  // channel 5 everywhere: channel 4 never matches
  zizo_areas::put_index_byte(disk, pdp, g.rev_clus, 0x04);  // DOWN_CLUS follows channel 4

  std::printf("index scan, best of %d cold passes\n", RUNS);
  run("NEXT_FILE_CLUS", &pdp, disk, NEXT_FILE_CLUS, g.rev_clus, g.total_clus - 1);
  run("NEXT_USED_CLUS", &pdp, disk, NEXT_USED_CLUS, g.rev_clus, g.total_clus - 1);
  run("PREV_FILE_CLUS", &pdp, disk, PREV_FILE_CLUS, g.total_clus - 1, g.rev_clus);
  run("DOWN_CLUS (other chan)", &pdp, disk, DOWN_CLUS, g.rev_clus, g.total_clus - 1);
  return 0;
}
