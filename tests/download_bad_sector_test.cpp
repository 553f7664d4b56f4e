// A download from a disk with a bad sector inside a recording: that entry
// fails with what was read before the sector, the next entry is copied whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "adapt/find_result_layout.h"
#include "adapt_disk.h"
#include "core/core_lock.h"
#include "core/dest_tree.h"
#include "core/disk_refresh.h"
#include "core/download_worker.h"
#include "core/recording_entry.h"
#include "core/sha256.h"
#include "drive_env.h"
#include "print_capture.h"
#include "qv.h"
#include "temp_dir.h"
#include "volume/fstime.h"

namespace {
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entries a search of channel 1 on 2012-03-14 makes.
std::vector<held_entry> list_channel_one() {
  std::vector<held_entry> held;
  uint8_t raw[find_result_layout::RECORD_SIZE];
  intptr_t h = qv_findfirst("/mnt/idea0/2012-03-14/001/*", raw);
  if (h == -1) return held;
  do {
    held_entry e;
    e.entry.channel = 0;
    e.entry.start_year = 2012;
    e.entry.start_month = 3;
    e.entry.start_day = 14;
    e.entry.result = find_result_decode(raw);
    e.checked = 1;
    held.push_back(e);
  } while (qv_findnext(h, raw) == 0);
  qv_findclose(h);
  return held;
}

// The entry with the bad sector is copied whole but for that sector, which
// is zeros: under a name that says it is partial, its row "partial" with the
// hole, its hash that of what was written. The next entry is copied whole.
TEST(DownloadBadSector, ABadSectorCostsOnlyItselfAndTheCopyIsPartial) {
  adapt_disk image;
  const uint32_t k = image.header().sec_pre_clus;
  // 48 clusters of 32 KiB: the bad sector sits in the second 1 MiB block.
  const adapt_recording first{
      .first_cluster = image.cluster(0), .clusters = 48, .start_time = pack_time(12, 3, 14, 8, 0, 0)};
  const adapt_recording second{.first_cluster = image.cluster(48),
                               .clusters = 5,
                               .start_time = pack_time(12, 3, 14, 9, 0, 0),
                               .end_length = 9};
  image.add(first);
  image.add(second);
  image.mount();
  const uint64_t bad = image.header().data_off + uint64_t{first.first_cluster + 40} * k + 3;
  image.disk().bad_reads = {{bad, bad}};

  std::vector<held_entry> held = list_channel_one();
  ASSERT_EQ(held.size(), 2u);
  std::vector<const held_entry*> items{&held[0], &held[1]};
  temp_dir dest;
  download_worker worker;
  download_worker::options options;
  options.hash = true;
  ASSERT_TRUE(worker.start(items, dest.path(), options));
  worker.wait();

  EXPECT_EQ(worker.outcome(), download_outcome::io_error);
  ASSERT_EQ(worker.reports().size(), 2u);
  const copy_report& partial = worker.reports()[0];
  const copy_report& copied = worker.reports()[1];
  EXPECT_EQ(partial.status, copy_status::partial) << partial.reason;
  EXPECT_EQ(copied.status, copy_status::ok);

  const std::string name = held[0].entry.result.name;
  const std::string want_name = name.substr(0, name.rfind('.')) + "[partial].dav";
  EXPECT_EQ(partial.dest_path.substr(partial.dest_path.rfind('/') + 1), want_name);
  EXPECT_EQ(partial.written_path, partial.dest_path);
  EXPECT_FALSE(std::ifstream(partial.dest_path.substr(0, partial.dest_path.rfind('/') + 1) + name + ".part"));
  // Every byte but the bad sector's is the recording's; the hole is zeros.
  const std::vector<uint8_t> whole = image.stream_of(first);
  const std::vector<uint8_t> got = read_file(partial.dest_path);
  ASSERT_EQ(got.size(), whole.size());
  ASSERT_EQ(partial.holes.size(), 1u);
  const byte_range hole = partial.holes[0];
  EXPECT_EQ(hole.length, 512u);
  EXPECT_EQ(hole.offset % 512, 0u);
  for (uint64_t i = 0; i < got.size(); ++i) {
    const bool in_hole = i >= hole.offset && i < hole.offset + hole.length;
    if (got[i] != (in_hole ? 0 : whole[i])) {
      ADD_FAILURE() << "byte " << i << (in_hole ? " in the hole" : " outside the hole");
      break;
    }
  }
  EXPECT_FALSE(std::equal(whole.begin() + static_cast<long>(hole.offset),
                          whole.begin() + static_cast<long>(hole.offset + hole.length),
                          got.begin() + static_cast<long>(hole.offset)))
      << "the recording's bytes there are not zeros";
  sha256_hash sha;
  sha.update(got.data(), got.size());
  EXPECT_EQ(sha256_hash::hex(partial.sha256), sha256_hash::hex(sha.finish()));
  EXPECT_EQ(partial.reason, "512 bytes could not be read");
  EXPECT_EQ(read_file(copied.dest_path), image.stream_of(second));
  EXPECT_EQ(worker.copied_bytes(), whole.size() + image.stream_bytes(second));
  // The manifest row says so.
  std::ifstream manifest(dest.path() + "/reclift-manifest.csv");
  const std::string text{std::istreambuf_iterator<char>(manifest), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find(",partial,512 bytes could not be read,listed,,512," + std::to_string(hole.offset) +
                      "-" + std::to_string(hole.offset + hole.length - 1) + "\n"),
            std::string::npos)
      << text;
}
}  // namespace

namespace {
// The core's calls, but the sectors from g_failing_sector on come from a
// descriptor that cannot be read, as a drive's failing read would.
int g_unreadable_fd = -1;
uint64_t g_failing_sector = 0;
int g_failed_reads = 0;
int failing_direct_source(uint32_t dev, uint32_t count, uint64_t sector, int* fd, uint64_t* offset) {
  if (core_adapter_io().direct_source(dev, count, sector, fd, offset) != 0) return -1;
  if (sector <= g_failing_sector && g_failing_sector < sector + count) {
    *fd = g_unreadable_fd;
    ++g_failed_reads;
  }
  return 0;
}
}  // namespace

// A read straight from the drive that fails is made again through the core
// from the start of its block: no byte lost or doubled, the hash of the
// stream, and the other channel recorded at the same time untouched.
TEST(DownloadBadSector, AFailedDirectReadIsReadAgainThroughTheCore) {
  adapt_disk image;
  const uint32_t k = image.header().sec_pre_clus;
  adapt_recording first{.first_cluster = image.cluster(0),
                        .clusters = 60,
                        .start_time = pack_time(12, 3, 14, 8, 0, 0),
                        .head_length = 3,
                        .stride = 2};
  adapt_recording other = first;
  other.first_cluster = image.cluster(1);
  other.channel = 1;
  image.add(first);
  image.add(other);
  temp_dir dir;
  const std::string path = dir.file("disk.img");
  image.save(path);
  drive_env drives({path}, true);
  print_capture quiet;
  ASSERT_EQ(refresh_disks().mounted, 1);
  install_core_lock_hooks();
  g_unreadable_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(g_unreadable_fd, 0);
  // Cluster 41 of the recording: in its third 1 MiB block.
  g_failing_sector = image.header().start_sector + image.header().data_off +
                     uint64_t{first.first_cluster + 41 * first.stride} * k + 5;
  adapter_io io = core_adapter_io();
  io.direct_source = failing_direct_source;

  std::vector<held_entry> held = list_channel_one();
  ASSERT_EQ(held.size(), 1u);
  held_entry second = held[0];
  second.entry.channel = 1;
  uint8_t raw[find_result_layout::RECORD_SIZE];
  const intptr_t h = qv_findfirst("/mnt/idea0/2012-03-14/002/*", raw);
  ASSERT_NE(h, -1);
  second.entry.result = find_result_decode(raw);
  qv_findclose(h);
  std::vector<const held_entry*> items{&held[0], &second};
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    temp_dir dest;
    download_worker worker;
    download_worker::options options;
    options.io = &io;
    options.hash = true;
    options.jobs = jobs;
    g_failed_reads = 0;
    ASSERT_TRUE(worker.start(items, dest.path(), options));
    worker.wait();
    EXPECT_EQ(g_failed_reads, 1);
    EXPECT_EQ(worker.outcome(), download_outcome::complete);
    const std::vector<uint8_t> streams[2] = {image.stream_of(first), image.stream_of(other)};
    for (size_t i = 0; i < 2; ++i) {
      const copy_report& r = worker.reports()[i];
      EXPECT_EQ(r.status, copy_status::ok) << r.reason;
      EXPECT_TRUE(read_file(r.dest_path) == streams[i]) << i;
      sha256_hash sha;
      sha.update(streams[i].data(), streams[i].size());
      EXPECT_EQ(sha256_hash::hex(r.sha256), sha256_hash::hex(sha.finish())) << i;
    }
    EXPECT_EQ(worker.copied_bytes(), streams[0].size() + streams[1].size());
  }
  close(g_unreadable_fd);
}
