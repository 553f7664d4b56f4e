// Sequential 1 MiB reads through read_sectors (core -> disk I/O table ->
// disk library) against plain pread of the same bytes of the same image
// file, in the same run. Prints both rates and their ratio (goal: within 5 %).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "drive_env.h"
#include "temp_dir.h"
#include "volume/cache.h"

namespace {
constexpr size_t MIB = 1 << 20;
// With 512-byte sectors this is 2048, which fits the 16-bit type; a block of 32 MiB or more would
// not.
constexpr uint16_t SECTORS_PER_READ = MIB / SECTOR_BYTES;
constexpr size_t IMAGE_MIB = 256;
// Odd, so that one middle element exists once the times are sorted: index 15 / 2 = 7 has seven
// times on either side.
constexpr int ROUNDS = 15;

using clock_type = std::chrono::steady_clock;

bool write_image(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<uint8_t> block(MIB);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 + 7);
  // Seven characters and the terminating zero fill the eight bytes exactly. The same block is
  // written 256 times, so the signature opens each MiB of the image.
  const char signature[8] = "ZIZO4.1";
  std::copy(signature, signature + 8, block.begin());
  bool ok = true;
  for (size_t m = 0; m < IMAGE_MIB && ok; ++m)
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(MIB);
  ::close(fd);
  return ok;
}

// Seconds to read the whole image once, 1 MiB at a time.
double time_core(std::vector<uint8_t>& buffer) {
  const auto start = clock_type::now();
  for (size_t m = 0; m < IMAGE_MIB; ++m) {
    // Disk 0 is the image, since main goes on only when exactly one disk was found. Block m = 3
    // starts at sector 3 * SECTORS_PER_READ, the same bytes time_pread reads at 3 MiB. A failed
    // read aborts, as a pass cut short would count as a fast one.
    if (read_sectors(0, SECTORS_PER_READ, m * SECTORS_PER_READ, buffer.data()) != 0) std::abort();
  }
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double time_pread(int fd, std::vector<uint8_t>& buffer) {
  const auto start = clock_type::now();
  for (size_t m = 0; m < IMAGE_MIB; ++m) {
    if (::pread(fd, buffer.data(), MIB, static_cast<off_t>(m * MIB)) != static_cast<ssize_t>(MIB))
      std::abort();
  }
  return std::chrono::duration<double>(clock_type::now() - start).count();
}
}  // namespace

int main() {
  temp_dir dir;
  const std::string path = dir.file("bench.img");
  if (!write_image(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  drive_env drives({path});
  if (drives.disk_count() != 1) {
    std::fprintf(stderr, "the bench image was not discovered\n");
    return 1;
  }
  init_buffers();
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<uint8_t> buffer(MIB);
  // The time is dropped; without this pass the first timed round could include disk reads.
  time_pread(fd, buffer);  // warm the page cache
  std::vector<double> core, plain;
  for (int r = 0; r < ROUNDS; ++r) {
    // The two ways alternate, so a slow spell of the machine tends to fall on both.
    core.push_back(time_core(buffer));
    plain.push_back(time_pread(fd, buffer));
  }
  ::close(fd);
  std::sort(core.begin(), core.end());
  std::sort(plain.begin(), plain.end());
  const double core_median = core[ROUNDS / 2], plain_median = plain[ROUNDS / 2];
  std::printf("image: %zu MiB, %d rounds, 1 MiB per read (page cache warm)\n", IMAGE_MIB, ROUNDS);
  // Times ascend after the sort, so element 0 is the fastest; 256 MiB in 0.032 s prints as 8000
  // MiB/s.
  std::printf("read_sectors: median %.1f MiB/s, best %.1f MiB/s\n", IMAGE_MIB / core_median,
              IMAGE_MIB / core[0]);
  std::printf("pread:        median %.1f MiB/s, best %.1f MiB/s\n", IMAGE_MIB / plain_median,
              IMAGE_MIB / plain[0]);
  // A ratio of times, not rates: above 1 read_sectors is the slower, e.g. 0.0336 s / 0.032 s =
  // 1.05.
  std::printf("ratio read_sectors/pread time: median %.3f, best %.3f (goal <= 1.05)\n",
              core_median / plain_median, core[0] / plain[0]);
  return 0;
}
