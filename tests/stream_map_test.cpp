// Mapping recording streams onto their disk sectors: the mapped runs hold
// exactly the bytes qv_fread delivers, and the stream moves as if read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapt_disk.h"
#include "common/le.h"
#include "file/dir_item_layout.h"
#include "qv.h"
#include "volume/fstime.h"

namespace {

constexpr int MAX_RUNS = 16;

// The date must stay the same as the day folder in path_of, or the paths would name another day
// than the recordings.
uint32_t at(unsigned h, unsigned m, unsigned s = 0) { return pack_time(12, 3, 14, h, m, s); }

// Channels count from 0 in adapt_recording but from 1 in the path, so channel 0 becomes folder
// 001. The first cluster is written in hexadecimal.
std::string path_of(const adapt_recording& r, const char* stamp) {
  char text[160];
  std::snprintf(text, sizeof text, "/mnt/idea0/2012-03-14/%03u/%s[R][@%x][0].dav", r.channel + 1, stamp,
                r.first_cluster);
  return text;
}

// The bytes the runs name, read straight from the in-memory disk.
void append_runs(const sparse_disk& disk, const qv_run* runs, int used, std::vector<uint8_t>* out) {
  // Works on the disk's sectors without the stream code, so it is an independent check of the
  // runs. A fill run has no place on the disk and must be caught before its sector number is used;
  // a sector the disk does not hold counts as zeros.
  for (int i = 0; i < used; ++i) {
    EXPECT_EQ(runs[i].dev, 0u);
    for (uint32_t s = 0; s < runs[i].sectors; ++s) {
      if (runs[i].sector == QV_RUN_FILL) {
        out->insert(out->end(), 512, 0xFF);
        continue;
      }
      const uint8_t* sector = disk.find(runs[i].sector + s);
      if (sector)
        out->insert(out->end(), sector, sector + 512);
      else
        out->insert(out->end(), 512, 0);
    }
  }
}

// Starts at the stream's current position, not at its beginning, so it also collects what is left
// after a map.
std::vector<uint8_t> read_all(file_rec* f) {
  std::vector<uint8_t> out, buf(1 << 20);
  for (size_t n; (n = qv_fread(buf.data(), 1, buf.size(), f)) > 0;)
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  return out;
}

// video takes data clusters 0, 2 and 4, other takes 1 and 3, and contiguous takes 10 to 13. SetUp
// does not mount, so that a test can still change the disk; each test calls disk.mount() itself.
class StreamMap : public ::testing::Test {
 protected:
  adapt_disk disk;
  adapt_recording video;       // 3 clusters of 64 sectors interleaved with other, 4-sector header
  adapt_recording other;       // channel 2
  adapt_recording contiguous;  // 4 clusters one after the other
  void SetUp() override {
    video.first_cluster = disk.cluster(0);
    video.clusters = 3;
    video.stride = 2;
    video.start_time = at(8, 0);
    // With 64-sector clusters the stream of video is 60 + 64 + 37 = 161 sectors: the first 4 are
    // header and the last cluster is cut at 37.
    video.end_length = 37;
    video.head_length = 4;
    other.first_cluster = disk.cluster(1);
    other.clusters = 2;
    other.stride = 2;
    other.channel = 1;
    other.start_time = at(8, 0, 30);
    contiguous.first_cluster = disk.cluster(10);
    contiguous.clusters = 4;
    contiguous.channel = 2;
    contiguous.start_time = at(9, 0);
    disk.add(video);
    disk.add(other);
    disk.add(contiguous);
  }

  // Maps a whole stream in steps of step bytes.
  std::vector<uint8_t> map_all(file_rec* f, size_t step, std::vector<qv_run>* seen = nullptr) {
    std::vector<uint8_t> out;
    qv_run runs[MAX_RUNS];
    int used = 0;
    // Each map moves the stream on by the n bytes it returns, so the loop ends when nothing is
    // left to map.
    for (size_t n; (n = qv_fmap(f, step, runs, MAX_RUNS, &used)) > 0;) {
      uint64_t sectors = 0;
      for (int i = 0; i < used; ++i) sectors += runs[i].sectors;
      EXPECT_EQ(sectors * 512, n) << "the runs hold exactly the bytes mapped";
      append_runs(disk.disk(), runs, used, &out);
      if (seen) seen->insert(seen->end(), runs, runs + used);
    }
    return out;
  }
};

TEST_F(StreamMap, RunsHoldTheStreamBytesInAnyStep) {
  disk.mount();
  // 1 MiB asks for more than the whole stream, 512 goes sector by sector, 3 * 512 + 100 is no
  // whole number of sectors, and 40 sectors make the second step cross the end of the first
  // cluster's 60.
  for (const size_t step : {size_t{1} << 20, size_t{512}, size_t{3 * 512 + 100}, size_t{40 * 512}}) {
    file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(map_all(f, step) == disk.stream_of(video)) << step;
    qv_fclose(f);
  }
}

TEST_F(StreamMap, AdjacentClustersJoinAndInterleavedOnesDoNot) {
  disk.mount();
  const pdp_t& p = disk.header();
  // Runs name sectors of the disk, not of the partition, so start_sector is part of the sum.
  const uint64_t data = p.start_sector + p.data_off;
  // The clusters of video are two apart and give one run each, the first starting after the 4
  // header sectors. The four clusters of contiguous follow each other and give a single run of 4 *
  // 64 = 256 sectors.
  const struct {
    adapt_recording r;
    const char* stamp;
    std::vector<qv_run> want;
  } cases[] = {
      {video,
       "08.00.00-08.03.00",
       {{0, data + uint64_t{video.first_cluster} * 64 + 4, 60},
        {0, data + uint64_t{video.first_cluster + 2} * 64, 64},
        {0, data + uint64_t{video.first_cluster + 4} * 64, 37}}},
      {contiguous, "09.00.00-09.04.00", {{0, data + uint64_t{contiguous.first_cluster} * 64, 256}}},
  };
  for (const auto& c : cases) {
    file_rec* f = qv_fopen(path_of(c.r, c.stamp).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<qv_run> seen;
    EXPECT_TRUE(map_all(f, 1 << 20, &seen) == disk.stream_of(c.r)) << c.stamp;
    // Must be an ASSERT: the loop below indexes want by the size of seen.
    ASSERT_EQ(seen.size(), c.want.size()) << c.stamp;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].sector, c.want[i].sector) << c.stamp << " run " << i;
      EXPECT_EQ(seen[i].sectors, c.want[i].sectors) << c.stamp << " run " << i;
    }
    qv_fclose(f);
  }
}

// Mapping and reading take turns on one stream and still deliver every byte once.
TEST_F(StreamMap, ReadsCarryOnWhereAMapEnded) {
  disk.mount();
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> got;
  qv_run runs[MAX_RUNS];
  int used = 0;
  std::vector<uint8_t> buf(5000);
  for (int turn = 0;; ++turn) {
    if (turn % 2 == 0 && qv_fmap(f, 30 * 512, runs, MAX_RUNS, &used) > 0) {
      append_runs(disk.disk(), runs, used, &got);
      continue;
    }
    // An odd-sized read leaves the stream off a sector boundary: no map there.
    const size_t n = qv_fread(buf.data(), 1, buf.size(), f);
    if (n == 0) break;
    got.insert(got.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    EXPECT_EQ(qv_fmap(f, 512, runs, MAX_RUNS, &used), 0u);
    const long back = static_cast<long>(got.size() / 512 * 512);
    ASSERT_EQ(qv_fseek(f, back, 0), ADAPT_OK);
    got.resize(static_cast<size_t>(back));
  }
  EXPECT_TRUE(got == disk.stream_of(video));
  qv_fclose(f);
}

TEST_F(StreamMap, FewRunsMapLessAndTheRestFollows) {
  disk.mount();
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  qv_run runs[3];
  int used = 0;
  // Three runs hold at most one cluster's worth, whatever was asked.
  const size_t n = qv_fmap(f, 1 << 20, runs, 3, &used);
  // The 64 sectors are 60 from the first cluster and 4 from the next, which is not adjacent; hence
  // two runs.
  EXPECT_EQ(n, 64u * 512);
  EXPECT_EQ(used, 2);
  std::vector<uint8_t> got;
  append_runs(disk.disk(), runs, used, &got);
  const std::vector<uint8_t> rest = read_all(f);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_TRUE(got == disk.stream_of(video));
  EXPECT_EQ(qv_fmap(f, 1 << 20, runs, 2, &used), 0u) << "fewer than three runs map nothing";
  qv_fclose(f);
}

TEST_F(StreamMap, OnlyRecordingsOpenForReadingMap) {
  disk.mount();
  qv_run runs[MAX_RUNS];
  // Starts at a value other than 0 to show that a refused map resets it.
  int used = 7;
  file_rec* work = qv_fopen("/mnt/idea0/DVRWorkDirectory", "rb");
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(qv_fmap(work, 512, runs, MAX_RUNS, &used), 0u);
  EXPECT_EQ(used, 0);
  qv_fclose(work);
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  qv_fclose(f);
  EXPECT_EQ(qv_fmap(f, 512, runs, MAX_RUNS, &used), 0u) << "a closed stream";
}

// A first item that claims one cluster more than the chain holds: the
// missing sectors read as 0xFF, and map as a fill run.
TEST_F(StreamMap, SectorsPastTheChainMapAsFill) {
  const pdp_t& p = disk.header();
  uint8_t* sector = disk.disk().sector(p.start_sector + p.dir_off + contiguous.first_cluster / 16);
  uint8_t* item = sector + (contiguous.first_cluster % 16) * dir_item_layout::SIZE;
  put_u16(item, dir_item_layout::ITEM_NUM, static_cast<uint16_t>(contiguous.clusters));
  disk.mount();
  file_rec* f = qv_fopen(path_of(contiguous, "09.00.00-09.04.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> read = read_all(f);
  ASSERT_EQ(read.size(), 5u * 64 * 512);
  ASSERT_EQ(qv_fseek(f, 0, 0), ADAPT_OK);
  std::vector<qv_run> seen;
  EXPECT_TRUE(map_all(f, 1 << 20, &seen) == read);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].sector, QV_RUN_FILL);
  EXPECT_EQ(seen[1].sectors, 64u);
  qv_fclose(f);
}
}  // namespace
