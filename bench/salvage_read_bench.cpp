// Reads a range of a drive as a download does, in 1 MiB salvaging reads
// through the disk library's read policy, and says how long it took, what
// stayed unreadable and (given the image the drive was made from) whether
// every readable sector came back as it is in the image.
// usage: salvage_read_bench DRIVE FIRST COUNT [--retries N] [--image IMAGE]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sektal.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: salvage_read_bench DRIVE FIRST COUNT [--retries N] [--image IMAGE]\n");
    return 2;
  }
  const char* drive = argv[1];
  const uint64_t first = std::strtoull(argv[2], nullptr, 10), count = std::strtoull(argv[3], nullptr, 10);
  sektal_options options;
  ide_default_options(&options);
  options.drives = &drive;
  options.drive_count = 1;
  options.read_only = 1;
  int image = -1;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--retries") == 0) options.retries = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--image") == 0) image = ::open(argv[i + 1], O_RDONLY | O_CLOEXEC);
  }
  ide_init_options(&options);
  if (ide_getinfo64(nullptr) != 1) {
    std::fprintf(stderr, "salvage_read_bench: %s is not a ZIZO disk\n", drive);
    return 1;
  }
  constexpr uint32_t CHUNK = 2048;
  std::vector<uint8_t> buffer(CHUNK * 512), expected(CHUNK * 512);
  uint64_t unreadable = 0, differing = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t s = first; s < first + count; s += CHUNK) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(CHUNK, first + count - s));
    const int missed = ide_read64_salvage(0, n, s, buffer.data());
    if (missed < 0) {
      std::fprintf(stderr, "salvage_read_bench: sector %llu is outside the drive\n",
                   static_cast<unsigned long long>(s));
      return 1;
    }
    unreadable += static_cast<uint64_t>(missed);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Compared afterwards, so that the time is the reading alone.
  std::vector<sektal_range> ranges(ide_unreadable(0, first, count, nullptr, 0) + 1);
  const int listed = ide_unreadable(0, first, count, ranges.data(), static_cast<int>(ranges.size()));
  if (image >= 0) {
    for (uint64_t s = first; s < first + count; s += CHUNK) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(CHUNK, first + count - s));
      ide_read64_salvage(0, n, s, buffer.data());  // the map answers: no disk read of a bad sector
      if (::pread(image, expected.data(), n * 512, static_cast<off_t>(s * 512)) !=
          static_cast<ssize_t>(n * 512))
        return 1;
      for (uint32_t i = 0; i < n; ++i) {
        sektal_range r{};
        if (ide_unreadable(0, s + i, 1, &r, 1) > 0) continue;
        if (std::memcmp(buffer.data() + i * 512, expected.data() + i * 512, 512) != 0) ++differing;
      }
    }
  }
  std::printf("%.2f s for %llu sectors: %llu unreadable in %d ranges, %llu readable sectors saved%s\n",
              seconds, static_cast<unsigned long long>(count), static_cast<unsigned long long>(unreadable),
              listed, static_cast<unsigned long long>(count - unreadable),
              image < 0 ? "" : (differing ? ", SOME DIFFER FROM THE IMAGE" : ", all as in the image"));
  ide_close();
  return differing ? 1 : 0;
}
