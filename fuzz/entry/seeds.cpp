// Seed inputs made from the test images.
#include <cstdio>

#include "base_images.h"
#include "fuzz_entry.h"

namespace {
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<fuzz_seed> volume_seeds() {
  std::vector<fuzz_seed> seeds;
  const std::pair<const char*, base_variant> variants[] = {{"closed", base_variant::closed},
                                                           {"left_open", base_variant::left_open},
                                                           {"wrapped", base_variant::wrapped}};
  for (const auto& [name, variant] : variants) {
    // A seed holds just the overlay sectors. The whole-volume target lays them over its closed
    // image, so the data clusters that the wrapped variant adds for day 13 are not part of its
    // seed.
    auto image = make_base_image(variant);
    // The header has to be written before the sectors are read out, or the seed would miss the
    // variant's changes.
    sparse_disk disk = finished_disk(*image);
    seeds.push_back({name, overlay_bytes(disk, volume_overlay_sectors(image->header()))});
  }
  return seeds;
}

// Paths into the image the path target mounts (wrapped, with areas).
std::vector<fuzz_seed> path_seeds() {
  // Must use the same arguments as base_disk in paths_entry.cpp, or the cluster numbers in the
  // names point at other places.
  auto image = make_base_image(base_variant::wrapped, true);
  auto at = [&](uint32_t i) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", image->cluster(i));
    return std::string(hex);
  };
  // Names channel 0's recording at the start of day 14, data cluster 0; channel folders count from
  // 1, so it lies in 001.
  const std::string first = "08.00.00-08.03.00[R][@" + at(0) + "][0]";
  // Texts without a newline are read as "rb" paths; the write_ entries put their mode on the first
  // line. Data cluster 6 in "picture" is where channel 3 starts on day 14, hence folder 004.
  const std::string inputs[][2] = {
      {"days", "/mnt/idea0/*"},
      {"channel_any", "/mnt/idea0/2012-03-14/000/*"},
      {"channel_one", "/mnt/idea0/2012-03-15/001/*"},
      {"old_pass", "/mnt/idea0/2012-03-13/005/*"},
      {"recording", "/mnt/idea0/2012-03-14/001/" + first + ".dav"},
      {"picture", "/mnt/idea0/2012-03-14/004/23.58.00-00.01.00[M][@" + at(6) + "][0].jpg"},
      {"index", "/mnt/idea0/2012-03-14/001/" + first + ".idx"},
      {"summary", "/summary/idea0/2012-03-14/001/" + first + ".idx"},
      {"work_dir", "/mnt/idea0/DVRWorkDirectory"},
      {"player", "/mnt/idea0/player/player.exe"},
      {"log", "/mnt/idea0/log/log.bin"},
      {"write_recording", "wb\n/mnt/idea0/2012-03-16/002/12.00.00-12.00.00[A][@0][0].dav"},
      {"write_work_dir", "r+b\n/mnt/idea0/DVRWorkDirectory"},
      {"write_player", "wb\n/mnt/idea0/player/player.exe"},
      {"write_log", "wb\n/mnt/idea0/log/log.bin"},
  };
  std::vector<fuzz_seed> seeds;
  for (const auto& [name, text] : inputs) seeds.push_back({name, bytes_of(text)});
  return seeds;
}
}  // namespace

std::vector<fuzz_seed> fuzz_seeds(const std::string& target) {
  if (target == "whole_volume") return volume_seeds();
  if (target == "paths") return path_seeds();
  // An unknown target gives an empty list, not an error.
  return {};
}
