// Replays the stored fuzz inputs (the reduced inputs of past findings and the
// committed seeds) through the fuzz targets' entry functions, so that the
// sanitizer build catches a returning fault without running the fuzzers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "adapt/find_result_layout.h"
#include "base_images.h"
#include "core_session.h"
#include "file/file_rec.h"
#include "fuzz_entry.h"
#include "qv.h"
#include "skip_reason.h"
#include "volume/mount.h"

namespace fs = std::filesystem;

namespace {
using entry_fn = int (*)(const uint8_t*, size_t);

// The names are those of the folders the inputs lie in. A null result means this build lacks the
// target, and the test then skips instead of failing.
entry_fn entry_for(const std::string& target) {
  if (target == "whole_volume") return fuzz_whole_volume;
  if (target == "paths") return fuzz_paths;
#ifdef RECLIFT_FUZZ_SKIN
  if (target == "ini") return fuzz_ini;
  if (target == "bmp") return fuzz_bmp;
#endif
  return nullptr;
}

struct stored_input {
  std::string target;
  fs::path file;
};
// Names the case by its file (gtest would print the object's bytes).
void PrintTo(const stored_input& in, std::ostream* os) { *os << in.file; }

// Expects kind/target/file below the fuzz folder and looks no deeper. A kind that is missing adds
// no cases.
std::vector<stored_input> stored_inputs() {
  std::vector<stored_input> inputs;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path root = fs::path(RECLIFT_FUZZ_DIR) / kind;
    if (!fs::is_directory(root)) continue;
    for (const auto& target : fs::directory_iterator(root)) {
      if (!target.is_directory()) continue;
      for (const auto& file : fs::directory_iterator(target.path())) {
        if (file.is_regular_file()) inputs.push_back({target.path().filename().string(), file.path()});
      }
    }
  }
  // The order of a directory iterator is unspecified; sorting gives the cases the same order on
  // every machine.
  std::sort(inputs.begin(), inputs.end(),
            [](const stored_input& a, const stored_input& b) { return a.file < b.file; });
  return inputs;
}

// Test names may hold only letters, digits and underscores: regressions/paths/a-1.bin becomes
// regressions_paths_a_1_bin. Names must also be unique, so two files of one folder may not differ
// in punctuation alone.
std::string test_name(const testing::TestParamInfo<stored_input>& info) {
  std::string name = info.param.file.parent_path().parent_path().filename().string() + "_" +
                     info.param.target + "_" + info.param.file.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class StoredFuzzInput : public testing::TestWithParam<stored_input> {};

TEST_P(StoredFuzzInput, RunsThroughItsTargetCleanly) {
  entry_fn entry = entry_for(GetParam().target);
  if (entry == nullptr)
    GTEST_SKIP() << needs_package("qt6-base-dev", "target not built here: " + GetParam().target);
  std::ifstream in(GetParam().file, std::ios::binary);
  ASSERT_TRUE(in) << GetParam().file;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
}

// The folders are read when the test program runs, so a new input becomes a case without
// rebuilding.
INSTANTIATE_TEST_SUITE_P(Stored, StoredFuzzInput, testing::ValuesIn(stored_inputs()), test_name);

// The seeds only reach deep code when the base images list what they hold.
TEST(FuzzSeeds, BaseImagesListTheirDaysAndRecordings) {
  for (base_variant v : {base_variant::closed, base_variant::left_open, base_variant::wrapped}) {
    auto image = make_base_image(v);
    image->mount();
    quiet_core quiet;
    const auto days = list_names("/mnt/idea0/*", 16, 1000);
    // The wrapped image still lists 2012-03-13, a day the other two do not have.
    const std::vector<std::string> expected_days = v == base_variant::wrapped
                                                       ? std::vector<std::string>{"2012-03-13", "2012-03-14",
                                                                                  "2012-03-15"}
                                                       : std::vector<std::string>{"2012-03-14", "2012-03-15"};
    EXPECT_EQ(days, expected_days);
    EXPECT_EQ(list_names("/mnt/idea0/2012-03-14/000/*", 16, 1000).size(), 4u);
    EXPECT_GT(read_stream("/mnt/idea0/2012-03-14/001/08.00.00-08.03.00[R][@11][0].dav", "rb", 1 << 20), 0u);
  }
}

// The path seeds name what the path target's image holds.
TEST(FuzzSeeds, PathSeedsOpenInThePathImage) {
  auto image = make_base_image(base_variant::wrapped, true);
  image->mount();
  quiet_core quiet;
  for (const auto& [name, bytes] : fuzz_seeds("paths")) {
    const std::string text(bytes.begin(), bytes.end());
    // Seeds with a line break, and the one called player, are no plain path to open or list, so
    // they are left out.
    if (text.find('\n') != std::string::npos || name == "player") continue;  // writes
    // A trailing star marks a pattern to list, which must match something; other seeds name one
    // file to open.
    if (text.back() == '*') {
      EXPECT_FALSE(list_names(text, 1, 1000).empty()) << name;
    } else {
      file_rec* f = qv_fopen(text.c_str(), "rb");
      EXPECT_NE(f, nullptr) << name;
      if (f != nullptr) qv_fclose(f);
    }
  }
}

// A seed input of a base image reproduces that image exactly.
TEST(FuzzSeeds, OverlayOfASeedRebuildsItsImage) {
  auto image = make_base_image(base_variant::wrapped);
  sparse_disk wrapped = finished_disk(*image);
  const auto sectors = volume_overlay_sectors(image->header());
  const auto seed = overlay_bytes(wrapped, sectors);
  // The overlay is the listed sectors one after another, 512 bytes each, with no header or
  // numbers. Both sides must therefore use the same sector list in the same order.
  ASSERT_EQ(seed.size(), sectors.size() * 512);
  // Starting from a different image makes the check mean something: sectors that differ can only
  // match if the overlay replaced them.
  auto closed_image = make_base_image(base_variant::closed);
  sparse_disk disk = finished_disk(*closed_image);
  apply_overlay(disk, sectors, seed.data(), seed.size());
  for (uint64_t s : sectors) EXPECT_EQ(0, std::memcmp(disk.sector(s), wrapped.sector(s), 512)) << s;
}
}  // namespace
