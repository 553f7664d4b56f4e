// fuzz_make_seeds DIR: writes DIR/<target>/<seed> for every seed made from
// the test images.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz_entry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  // Each name both selects the seeds and names the folder, so it must match a name fuzz_seeds
  // knows.
  for (const char* target : {"whole_volume", "paths"}) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
    // An existing folder is fine; a failure throws.
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : fuzz_seeds(target)) {
      // Truncates, so a second run replaces old seeds of the same name.
      std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
