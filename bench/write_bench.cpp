// Writing a 1 GiB recording through the path adapter's stream (qv_fwrite,
// 1 MiB requests, 2 MiB clusters) into a sparse image, against writing the
// same bytes to a plain file with write(); prints both and the ratio.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/print.h"
#include "core/disk_access.h"
#include "core/disk_refresh.h"
#include "image_maker.h"
#include "qv.h"
#include "temp_dir.h"
#include "volume/fstime.h"

namespace {
constexpr size_t BLOCK = 1 << 20;
constexpr int BLOCKS = 1024;  // 1 GiB
constexpr int RUNS = 3;

// Drops the core's messages, so that printing them costs no time in the measured span.
void discard(const char*, void*) {}
// Stands still at 2024-03-14 08:00:00 (years count from 2000), the same day and time as in the
// path that write_through_core opens.
uint32_t fixed_now() { return pack_time(24, 3, 14, 8, 0, 0); }

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A formatted 2 GiB image with one tiny recording, made by the image maker.
bool prepare_image(const std::string& path) {
  image_options o;
  // Twice the payload, so that the 1 GiB recording fits beside the partition's own structures.
  o.size_bytes = 2ull << 30;
  std::vector<recording_plan> list;
  std::string error;
  if (!parse_recordings("1 R dav 2024-03-14T07:00:00 1 1024\n", &list, &error)) return false;
  image_report report;
  if (!make_image(path, o, list, &report, &error)) {
    std::fprintf(stderr, "write_bench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Returns the seconds taken, or -1 on failure. make_image ended with ide_close, so the drive is
// chosen and the disks are refreshed again before the path is opened; "idea0" is partition 0 of
// the first disk.
double write_through_core(const std::string& image, const std::vector<uint8_t>& block) {
  choose_drives({image});
  refresh_disks();
  set_fs_clock(fixed_now);
  auto t0 = std::chrono::steady_clock::now();
  file_rec* f = qv_fopen("/mnt/idea0/2024-03-14/002/08.00.00-08.00.00[R][@0][0].dav", "wb");
  if (!f) return -1;
  for (int i = 0; i < BLOCKS; ++i) {
    if (qv_fwrite(block.data(), 1, BLOCK, f) != BLOCK) return -1;
  }
  // Closed before the time is taken, because the stream may still hold buffered bytes that belong
  // to the cost.
  qv_fclose(f);
  double s = seconds_since(t0);
  set_fs_clock(nullptr);
  return s;
}

// The baseline: the same block, as many times. There is no fsync, so it times handing the bytes to
// the kernel, not their arrival on the disk.
double write_plain(const std::string& path, const std::vector<uint8_t>& block) {
  auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  for (int i = 0; i < BLOCKS; ++i) {
    // A short write counts as a failure too.
    if (::write(fd, block.data(), BLOCK) != static_cast<ssize_t>(BLOCK)) return -1;
  }
  ::close(fd);
  return seconds_since(t0);
}
}  // namespace

int main() {
  fs_set_print_sink(discard, nullptr);
  temp_dir dir;
  std::vector<uint8_t> block(BLOCK);
  // Each byte is bits 13 to 20 of the product, so the block is not all zeros; i = 1 gives 187.
  for (size_t i = 0; i < BLOCK; ++i) block[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  double best_core = 1e9, best_plain = 1e9;
  // Every run starts from a fresh image and file, and the fastest time of each counts.
  for (int run = 0; run < RUNS; ++run) {
    const std::string image = dir.file("disk.img"), plain = dir.file("plain.bin");
    if (!prepare_image(image)) return 1;
    double core = write_through_core(image, block);
    double flat = write_plain(plain, block);
    if (core < 0 || flat < 0) {
      std::fprintf(stderr, "write_bench: a write failed\n");
      return 1;
    }
    best_core = std::min(best_core, core);
    best_plain = std::min(best_plain, flat);
    ::unlink(image.c_str());
    ::unlink(plain.c_str());
  }
  const double mib = BLOCKS * (BLOCK / 1048576.0);
  std::printf("qv_fwrite into an image: %.3f s (%.0f MiB/s)\n", best_core, mib / best_core);
  std::printf("plain write() to a file: %.3f s (%.0f MiB/s)\n", best_plain, mib / best_plain);
  // Above 1 the core is slower: 3 s against 2 s prints 1.50.
  std::printf("ratio core / plain: %.2f\n", best_core / best_plain);
  return 0;
}
