// Listings answered from the memory copy of the index area and the kept
// directory sectors against the same listings read sector by sector through
// the cache: images made by
// zizo-mkimage (plain, wrapped, clock set back, two partitions, a crash),
// the adapter's hand-laid disks, the fuzz inputs on their base disks, and a
// disk that the writer changes between listings and after a start.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "adapt/find_result_layout.h"
#include "adapt_disk.h"
#include "base_images.h"
#include "common/le.h"
#include "drive_env.h"
#include "file/file_rec.h"
#include "file/dir_memo.h"
#include "file/file_write.h"
#include "file/index_mirror.h"
#include "image_maker.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "temp_dir.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "writer_fixture.h"

namespace fs = std::filesystem;
namespace fr = find_result_layout;

namespace {
constexpr int CHANNEL_FOLDERS = 131;  // 000 (any channel), 001..128, and two beyond
constexpr size_t LISTING_LIMIT = 1 << 14;

// Every entry of one listing (name, start, size), or "-" when it opens none.
std::string listing(const std::string& pattern) {
  uint8_t r[fr::RECORD_SIZE];
  const intptr_t h = qv_findfirst(pattern.c_str(), r);
  if (h == -1) return "-\n";
  std::string out;
  size_t n = 0;
  do {
    out += reinterpret_cast<const char*>(r + fr::NAME);
    out.append(" ").append(std::to_string(static_cast<int64_t>(get_u64(r, fr::START))));
    out.append(" ").append(std::to_string(get_u64(r, fr::SIZE_BYTES))).append("\n");
  } while (++n < LISTING_LIMIT && qv_findnext(h, r) == 0);
  qv_findclose(h);
  return out;
}

// The day listing of every partition of disk 0 and, for each day it shows
// and the day before it, every channel folder.
std::string every_listing() {
  std::string out;
  for (int part = 0; part < 4; ++part) {
    const std::string root = "/mnt/idea" + std::to_string(part);
    const std::string days = listing(root + "/*");
    out += root + "\n" + days;
    std::vector<std::string> folders;
    for (size_t at = 0; at < days.size();) {
      const size_t end = days.find('\n', at);
      const std::string line = days.substr(at, end - at);
      const std::string day = line.substr(0, line.find(' '));  // the name, without start and size
      at = end + 1;
      unsigned y = 0, m = 0, d = 0;
      if (std::sscanf(day.c_str(), "%u-%u-%u", &y, &m, &d) != 3 || y < 2000) continue;
      const uint32_t prev = time_add(pack_time(y - 2000, m, d, 0, 0, 0), -86400);
      char before[16];
      std::snprintf(before, sizeof before, "%04u-%02u-%02u", time_year(prev) + 2000, time_month(prev),
                    time_day(prev));
      folders.push_back(before);
      folders.push_back(day);
    }
    for (const std::string& day : folders) {
      for (int ch = 0; ch < CHANNEL_FOLDERS; ++ch) {
        char folder[8];
        std::snprintf(folder, sizeof folder, "/%03d", ch);
        const std::string pattern = root + "/" + day + folder + "/*";
        out += pattern + "\n" + listing(pattern);
      }
    }
  }
  return out;
}

// Both copies on (the fast path) or off (every read goes to the cache).
void use_copies(bool on) {
  index_mirror_set_enabled(on);
  dir_memo_set_enabled(on);
}

// Runs every listing from the memory copies straight after the mount (the
// copy made of what the mount read), then from the disk, then from the
// copies again (by now laid over with what the cache holds).
void expect_same_listings(const std::string& what, bool expect_recordings = true) {
  print_capture quiet;
  use_copies(true);
  const std::string first = every_listing();
  use_copies(false);
  const std::string reference = every_listing();
  use_copies(true);
  const std::string fast = every_listing();
  EXPECT_EQ(reference, first) << what;
  EXPECT_EQ(reference, fast) << what;
  if (expect_recordings) {
    EXPECT_NE(reference.find(".dav"), std::string::npos) << what;
  }
}

void start_file_system() {
  int n = 0;
  const uint32_t zero = 0;
  set_fs_adapt(1);
  qv_file_sys_init(&n, &zero);
}

const char SEVERAL_CHANNELS[] =
    "1 R dav 2024-03-14T08:00:00 600 3000000\n"
    "2 M dav 2024-03-14T08:05:00 300 1000000\n"
    "17 A dav 2024-03-14T08:05:00 300 900000\n"
    "64 R dav 2024-03-14T08:06:00 200 700000\n"
    "3 A jpg 2024-03-15T10:00:00 10 50000\n"
    "2 R dav 2024-03-14T23:50:00 1200 2000000\n"
    "1 R dav 2024-03-15T00:00:00 900 2500000\n"
    "33 H dav 2024-03-16T12:00:00 3600 4000000\n";

struct made_case {
  const char* name;
  image_options options;
};

image_options small_image() {
  image_options o;
  o.size_bytes = 64ull << 20;
  o.cluster_sectors = 64;
  return o;
}

std::vector<made_case> made_cases() {
  std::vector<made_case> cases;
  cases.push_back({"plain", small_image()});
  image_options wrap = small_image();
  wrap.wrap = true;
  cases.push_back({"wrapped", wrap});
  image_options back = small_image();
  back.clock_back = 7200;
  back.clock_back_line = 6;
  cases.push_back({"clock set back", back});
  image_options back_wrap = back;
  back_wrap.wrap = true;
  cases.push_back({"clock set back and wrapped", back_wrap});
  image_options two = small_image();
  two.partitions = 2;
  two.wrap = true;
  cases.push_back({"two wrapped partitions", two});
  image_options crash = small_image();
  crash.crash = true;
  cases.push_back({"crash", crash});
  return cases;
}

TEST(ListingDifferential, ImagesOfTheImageMakerListTheSameBothWays) {
  for (const made_case& c : made_cases()) {
    temp_dir dir;
    const std::string path = dir.file("disk.img");
    std::vector<recording_plan> list;
    std::string error;
    ASSERT_TRUE(parse_recordings(SEVERAL_CHANNELS, &list, &error)) << error;
    image_report report;
    {
      print_capture quiet;
      ASSERT_TRUE(make_image(path, c.options, list, &report, &error)) << c.name << ": " << error;
    }
    drive_env drives({path}, true);
    {
      print_capture quiet;
      start_file_system();
    }
    expect_same_listings(c.name);
  }
}

// Interleaved channels, a file at start_cluster2 behind the write head,
// files starting in one second, one crossing midnight; mounted.
void lay_out_hand_laid(adapt_disk& disk) {
  const uint32_t day = pack_time(24, 3, 14, 0, 0, 0);
  for (uint32_t ch = 0; ch < 4; ++ch) {
    adapt_recording r;
    r.first_cluster = disk.cluster(ch);
    r.clusters = 6;
    r.channel = ch * 21;  // 0, 21, 42, 63
    r.start_time = time_add(day, 3600);
    r.repeat = static_cast<uint8_t>(ch);
    r.stride = 4;
    disk.add(r, false);
  }
  adapt_recording midnight;
  midnight.first_cluster = disk.cluster(40);
  midnight.clusters = 3;
  midnight.channel = 21;
  midnight.start_time = time_add(day, 86400 - 120);
  disk.add(midnight, false);
  adapt_recording older;
  older.first_cluster = disk.cluster(80);
  older.clusters = 2;
  older.channel = 0;
  older.start_time = time_add(day, -86400);
  disk.add(older, false);
  disk.set_head(disk.cluster(42), time_add(day, 3600), time_add(day, 86400 + 60));
  disk.header().start_cluster2 = disk.cluster(80);
  disk.header().end_cluster2 = disk.cluster(81);
  disk.header().start_time2 = older.start_time;
  disk.header().end_time2 = time_add(older.start_time, 120);
  print_capture quiet;
  disk.mount();
}

TEST(ListingDifferential, HandLaidDisksListTheSameBothWays) {
  adapt_disk disk(200000, 64);
  lay_out_hand_laid(disk);
  expect_same_listings("hand-laid");
}

// Recordings of three channels in turn that start on the edges of the copy's
// masks: the first and last cluster of 512-cluster blocks, of 64-cluster
// chunks and of eight-byte words, back to back from the first data cluster.
TEST(ListingDifferential, FileStartsOnMaskEdgesListTheSameBothWays) {
  adapt_disk disk(400000, 64);
  const uint32_t block = (disk.header().rev_clus / 512 + 2) * 512;  // past the reserved clusters
  const int32_t starts[] = {-1, 0, 1, 7, 64, 65, 127, 200, 511, 512, 513, 520, 600, 1023, 1024, 1030};
  uint32_t clus = disk.cluster(0), start = pack_time(24, 3, 14, 0, 0, 0);
  for (size_t i = 0; i <= std::size(starts); ++i) {
    adapt_recording r;
    r.first_cluster = clus;
    r.clusters = i < std::size(starts) ? block + starts[i] - clus : 3;
    r.channel = static_cast<uint32_t>(i % 3 * 21);  // 0, 21, 42
    r.start_time = start;
    disk.add(r, false);
    clus += r.clusters;
    start = time_add(start, static_cast<int32_t>(r.clusters) * r.seconds_per_cluster);
  }
  {
    print_capture quiet;
    disk.mount();
  }
  expect_same_listings("mask edges");
}

// An index sector and a directory sector that cannot be read: the copy is
// not built, and both ways give the same (partial) answers.
TEST(ListingDifferential, UnreadableSectorsListTheSameBothWays) {
  adapt_disk disk(200000, 64);
  lay_out_hand_laid(disk);
  const pdp_t& h = disk.header();
  disk.disk().bad_reads.push_back({h.index_off + 1, h.index_off + 1});
  const uint64_t dir_sector = h.dir_off + disk.cluster(40) / 16;
  disk.disk().bad_reads.push_back({dir_sector, dir_sector});
  {
    print_capture quiet;
    disk.mount();
  }
  expect_same_listings("unreadable sectors");
}

TEST(ListingDifferential, FuzzInputsListTheSameBothWays) {
  auto image = make_base_image(base_variant::closed);
  const sparse_disk base = finished_disk(*image);
  const std::vector<uint64_t> sectors = volume_overlay_sectors(image->header());
  image_drives drives({base});
  int inputs = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path folder = fs::path(RECLIFT_FUZZ_DIR) / kind / "whole_volume";
    if (!fs::is_directory(folder)) continue;
    for (const auto& file : fs::directory_iterator(folder)) {
      std::ifstream in(file.path(), std::ios::binary);
      const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<sparse_disk> disks{base};
      apply_overlay(disks[0], sectors, data.data(), data.size());
      memory_disk_binding binding(&disks);
      {
        print_capture quiet;
        start_file_system();
      }
      expect_same_listings(file.path().string(), false);
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0);
  for (base_variant v : {base_variant::closed, base_variant::left_open, base_variant::wrapped}) {
    auto variant = make_base_image(v);
    std::vector<sparse_disk> disks{finished_disk(*variant)};
    memory_disk_binding binding(&disks);
    {
      print_capture quiet;
      start_file_system();
    }
    expect_same_listings("base image " + std::to_string(static_cast<int>(v)));
  }
}

// The copy is built by the first listing; recordings written afterwards
// must show at once, exactly as the disk scans show them.
TEST(ListingDifferential, RecordingsWrittenAfterAListingShowInTheNextOne) {
  print_capture quiet;
  formatted_disk disk({400000}, 64, true);
  fixed_clock clock(pack_time(24, 3, 14, 8, 0, 0));
  const std::vector<uint8_t> data = pattern_sectors(200, 7);
  std::string before;
  for (uint32_t channel : {0u, 5u, 0u, 40u}) {
    file_rec* f = open_for_writing(disk.part(0), channel);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qv_file_write(f, data.data(), 200), QV_OK);
    clock.advance(300);
    ASSERT_EQ(qv_file_close(f), QV_OK);
    clock.advance(60);
    use_copies(true);
    const std::string fast = listing("/mnt/idea0/2024-03-14/000/*") + listing("/mnt/idea0/*") +
                             listing("/mnt/idea0/2024-03-14/041/*");
    use_copies(false);
    const std::string reference = listing("/mnt/idea0/2024-03-14/000/*") + listing("/mnt/idea0/*") +
                                  listing("/mnt/idea0/2024-03-14/041/*");
    use_copies(true);
    EXPECT_EQ(reference, fast);
    EXPECT_GT(fast.size(), before.size()) << "the new recording is listed";
    before = fast;
  }
}
// A start keeps the directory sectors of file starts as its read test reads
// them; recordings written afterwards change those sectors (a new file's
// item shares a sector with the files before it) and must show at once.
TEST(ListingDifferential, RecordingsWrittenAfterAStartShowInTheNextListing) {
  print_capture quiet;
  formatted_disk disk({400000}, 64, true);
  image_drives drives({disk.disk()});  // the library reports the disk; reads still go to memory
  fixed_clock clock(pack_time(24, 3, 14, 8, 0, 0));
  const std::vector<uint8_t> data = pattern_sectors(200, 7);
  auto write_recording = [&](uint32_t channel) {
    file_rec* f = open_for_writing(get_pdp(0, 0), channel);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qv_file_write(f, data.data(), 200), QV_OK);
    clock.advance(300);
    ASSERT_EQ(qv_file_close(f), QV_OK);
    clock.advance(60);
  };
  write_recording(3);
  std::string before;
  for (uint32_t channel : {0u, 5u, 0u, 40u}) {
    start_file_system();
    ASSERT_NE(get_pdp(0, 0), nullptr);
    write_recording(channel);
    use_copies(true);
    const std::string fast = listing("/mnt/idea0/*") + listing("/mnt/idea0/2024-03-14/000/*") +
                             listing("/mnt/idea0/2024-03-14/001/*") + listing("/mnt/idea0/2024-03-14/041/*");
    use_copies(false);
    const std::string reference = listing("/mnt/idea0/*") + listing("/mnt/idea0/2024-03-14/000/*") +
                                  listing("/mnt/idea0/2024-03-14/001/*") +
                                  listing("/mnt/idea0/2024-03-14/041/*");
    use_copies(true);
    EXPECT_EQ(reference, fast);
    EXPECT_GT(fast.size(), before.size()) << "the new recording is listed";
    before = fast;
  }
}
}  // namespace
