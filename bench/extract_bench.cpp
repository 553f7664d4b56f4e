// Extraction throughput: reclift-cli cat of a 1 GiB recording from an image
// in the page cache, against dd bs=1M of the same bytes of the image.
// Usage: extract_bench [image-dir]   (reclift-cli is found beside bench/;
// KEEP_IMAGE=1 keeps the image afterwards)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapt_disk.h"
#include "volume/fstime.h"

namespace {

constexpr uint32_t SECTORS_PER_CLUSTER = 4096;  // 2 MiB clusters
constexpr uint32_t CLUSTERS = 520;              // 1040 MiB of stream data
constexpr uint64_t PARTITION_SECTORS = 2400000;

double seconds_of(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path self = fs::canonical("/proc/self/exe");
  const std::string cli = (self.parent_path().parent_path() / "cli" / "reclift-cli").string();
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const std::string image = (dir / "reclift-extract-bench.img").string();

  adapt_disk disk(PARTITION_SECTORS, SECTORS_PER_CLUSTER);
  adapt_recording r;
  r.first_cluster = disk.cluster(0);
  r.clusters = CLUSTERS;
  r.start_time = pack_time(12, 3, 14, 8, 0, 0);
  r.seconds_per_cluster = 4;
  disk.add(r, false);
  disk.save(image);
  const pdp_t& h = disk.header();
  const uint64_t bytes = disk.stream_bytes(r);
  const uint64_t first_byte = (h.start_sector + h.data_off + uint64_t{r.first_cluster} * h.sec_pre_clus) *
                              512;

  char path[160];
  std::snprintf(path, sizeof path, "/mnt/idea0/2012-03-14/001/08.00.00-08.34.40[R][@%x][0].dav",
                r.first_cluster);
  const std::string cat = "'" + cli + "' --read-only --drive '" + image + "' cat '" + path +
                          "' 2>/dev/null >/dev/null";
  // dd cannot skip by bytes in 1 MiB blocks unless the offset is a multiple.
  const std::string dd = "dd if='" + image + "' of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip=" +
                         std::to_string(first_byte) + " count=" + std::to_string(bytes) + " status=none";
  seconds_of(dd);  // into the page cache
  seconds_of(cat);
  double best_dd = 1e9, best_cat = 1e9;
  for (int i = 0; i < 3; ++i) {
    best_dd = std::min(best_dd, seconds_of(dd));
    best_cat = std::min(best_cat, seconds_of(cat));
  }
  const double mib = static_cast<double>(bytes) / (1 << 20);
  std::printf("recording: %.0f MiB\n", mib);
  std::printf("dd bs=1M:        %.3f s  %.0f MiB/s\n", best_dd, mib / best_dd);
  std::printf("reclift-cli cat: %.3f s  %.0f MiB/s\n", best_cat, mib / best_cat);
  std::printf("throughput ratio (cat / dd): %.2f (goal >= 0.90)\n", best_dd / best_cat);
  if (!std::getenv("KEEP_IMAGE")) unlink(image.c_str());
  return 0;
}
