// File records: table and handle checks, positioning, reading across
// clusters through the index, seeking, tell, info and close.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "file/file_read.h"
#include "file/file_rec.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "zizo_areas.h"
#include "zizo_files.h"

using namespace zizo_areas;
using namespace zizo_files;

namespace {

constexpr uint32_t SPC = 16;  // sectors per cluster of the test geometry

// Each test gets its own in-memory disk behind driver slot 0. File records live in the global
// table g_file_recs, which outlasts a fixture object, so they are closed both before and after a
// test; otherwise a record left open by one test would change what alloc_file_rec hands to the
// next.
class FileRead : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core_state();
    pdp = &g_drivers[0];
    fill_pdp(pdp);
    // The recordings in this suite sit in clusters 10 to 23, below this value. Keep new ones below
    // it too if they are meant to lie behind the write position.
    pdp->current_cluster = 40;
    mark_reserved(disk, *pdp);
    close_all_file_records();
  }
  void TearDown() override { close_all_file_records(); }

  // A record straight from alloc_file_rec has no mode yet, so it is set by hand here. The
  // positioning call refuses a record whose mode is FILE_MODE_WRITE.
  file_rec* reader() {
    file_rec* h = alloc_file_rec();
    h->mode = FILE_MODE_READ;
    return h;
  }
  // Opens a reader on the recording's first cluster.
  file_rec* open(const recording& r) {
    file_rec* h = reader();
    // EXPECT is used because gtest's fatal ASSERT macros need a function that returns void, and
    // this helper returns the handle.
    EXPECT_EQ(QV_OK, qv_file_goto_clus(h, 0, 1, r.clusters[0]));
    return h;
  }
  std::vector<uint8_t> read(file_rec* h, uint32_t sectors, int expect = 0) {
    // The buffer starts as 0xAB so that 0xFF found later must have been put there by the read and
    // cannot be leftover memory.
    std::vector<uint8_t> buf(static_cast<size_t>(sectors) * 512, 0xAB);
    EXPECT_EQ(expect, qv_file_read(h, buf.data(), sectors));
    return buf;
  }
  static bool all_ff(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (p[i] != 0xFF) return false;
    return true;
  }

  memory_disk disk{disk_sectors_for()};
  pdp_t* pdp = nullptr;
  uint32_t t0 = pack_time(24, 5, 1, 10, 0, 0);
};

TEST_F(FileRead, OneClusterFileWithShortEndDeliversFFPastItsEnd) {
  recording r{.clusters = {10}, .channel = 3, .start_time = t0, .end_length = 10};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  EXPECT_EQ(10u, h->remain_sec);
  auto buf = read(h, 16);
  EXPECT_TRUE(holds_data(buf.data(), 10, 0, 10));
  EXPECT_TRUE(all_ff(buf.data() + 10 * 512, 6 * 512));
  // The position counts recorded sectors, not delivered ones: 16 sectors were asked for and
  // filled, but the offset stops at 10, the end of the recording.
  EXPECT_EQ(10u, h->cur_offset);
  uint32_t pos = 0;
  EXPECT_EQ(QV_OK, qv_file_tell(h, &pos));
  EXPECT_EQ(10u, pos);
  // Nothing of the channel follows: the chain search ends the read.
  read(h, 1, 3);
  EXPECT_EQ(10u, h->cur_offset);
}

TEST_F(FileRead, ReadFollowsTheChannelThroughTheIndexPastOtherChannels) {
  // The two channels interleave: channel 2 owns clusters 10, 12 and 15, channel 5 owns 11, 13 and
  // 14. A reader that simply went on to the next cluster would pick up the other channel's data.
  // The length of a is 16 + 16 + 5 = 37 sectors.
  recording a{.clusters = {10, 12, 15}, .channel = 2, .start_time = t0, .end_length = 5};
  recording b{.clusters = {11, 13, 14}, .channel = 5, .start_time = t0};
  write_recording(disk, *pdp, a);
  write_recording(disk, *pdp, b);
  // Whole file in one call and in odd pieces; the read that crosses the
  // end gets 0xFF for the rest, the one after it the end of the chain.
  for (uint32_t piece : {53u, 7u, 16u}) {
    SCOPED_TRACE(piece);
    file_rec* h = open(a);
    std::vector<uint8_t> all;
    // A piece of 53 takes the file in one call with 16 sectors of filler. A piece of 7 straddles
    // cluster boundaries and needs six calls, 42 sectors with 5 of filler. A piece of 16 matches
    // the clusters and ends at 48 with 11 of filler.
    while (all.size() < 37u * 512) {
      auto buf = read(h, piece);
      all.insert(all.end(), buf.begin(), buf.end());
    }
    EXPECT_TRUE(holds_data(all.data(), 10, 0, 16));
    EXPECT_TRUE(holds_data(all.data() + 16 * 512, 12, 0, 16));
    EXPECT_TRUE(holds_data(all.data() + 32 * 512, 15, 0, 5));
    EXPECT_TRUE(all_ff(all.data() + 37 * 512, all.size() - 37 * 512));
    EXPECT_EQ(15u, h->cur_cluster);
    // Items count from zero, so the third cluster of the chain is item 2.
    EXPECT_EQ(2u, h->cur_item_num);
    read(h, piece, 3);
    qv_file_close(h);
  }
}

TEST_F(FileRead, InterruptedRecordingReadsAsFullClusters) {
  recording r{.clusters = {20, 21, 23}, .channel = 1, .start_time = t0, .open = true};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  auto buf = read(h, 3 * SPC);
  EXPECT_TRUE(holds_data(buf.data(), 20, 0, 16));
  EXPECT_TRUE(holds_data(buf.data() + 16 * 512, 21, 0, 16));
  EXPECT_TRUE(holds_data(buf.data() + 32 * 512, 23, 0, 16));
  // No end length was stored, so the last cluster counts in full, 16 sectors, instead of as empty.
  EXPECT_EQ(SPC, h->remain_sec);
  read(h, 1, 3);
}

TEST_F(FileRead, DamagedEndLengthStaysInsideTheCluster) {
  recording r{.clusters = {10}, .channel = 3, .start_time = t0, .end_length = 40};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  // The stored end length of 40 is cut to the 16 sectors of a cluster as soon as the record is
  // positioned, so the read below cannot run on into cluster 11.
  EXPECT_EQ(SPC, h->remain_sec);
  auto buf = read(h, 2 * SPC);
  EXPECT_TRUE(holds_data(buf.data(), 10, 0, 16));
  EXPECT_TRUE(all_ff(buf.data() + 16 * 512, 16 * 512));
}

TEST(FileLength, WholeClustersAndTheLastOnesSectorsAtMostOneCluster) {
  // Each row agrees with item_num * spc + min(end_length, spc). For the third row that is 2 * 16 +
  // 5 = 37; for the damaged 4096-sector row it is 3 * 4096 + 4096.
  const struct {
    uint32_t item_num, end_length, spc;
    uint64_t sectors;
  } table[] = {
      {0, 1, 16, 1},                          // one sector written
      {0, 16, 16, 16},                        // one full cluster
      {2, 5, 16, 37},                         // two full clusters and five sectors
      {1, 0, 16, 16},                         // end not yet known: the last cluster adds nothing
      {0, 40, 16, 16},                        // damaged: more than a cluster counts as one
      {3, 0xFFFF, 4096, 4 * 4096},            // damaged in a 2 MiB cluster
      {0xFFFF, 4096, 4096, 65536ull * 4096},  // the longest chain does not overflow
  };
  for (const auto& row : table) {
    EXPECT_EQ(file_length_sectors(row.item_num, row.end_length, row.spc), row.sectors)
        << row.item_num << " " << row.end_length << " " << row.spc;
  }
}

TEST_F(FileRead, ExtentCountsADamagedEndLengthAsOneCluster) {
  recording r{.clusters = {10, 11}, .channel = 3, .start_time = t0, .end_length = 40};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  uint64_t sectors = 0;
  EXPECT_EQ(CORE_OK, file_extent(h, &sectors));
  // One full cluster plus the stored 40 cut to 16 gives 32 sectors. Seeking uses the same limit,
  // so position 33 is refused.
  EXPECT_EQ(2u * SPC, sectors);
  EXPECT_EQ(qv_code(FILE_OUT_OF_RANGE), qv_file_seek(h, 2 * SPC + 1));
}

TEST_F(FileRead, FailedDataReadReturns3AndKeepsThePosition) {
  recording r{.clusters = {10, 11}, .channel = 3, .start_time = t0, .end_length = 16};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  // Cluster numbers count from the start of the data area, hence data_off + 11 * SPC. The sector
  // made to fail is the third one of cluster 11, the recording's second cluster.
  disk.fail_read(pdp->start_sector + pdp->data_off + 11 * SPC + 2);
  read(h, 8);
  // From offset 8 this read needs 8 sectors of cluster 10 and 12 of cluster 11. The first part is
  // readable, yet the position must not move at all, so that a caller can repeat the read from the
  // same place.
  read(h, 20, 3);
  EXPECT_EQ(10u, h->cur_cluster);
  EXPECT_EQ(8u, h->cur_offset);
}

// The thread's failure record names the failing sectors and the partition,
// and the next call that succeeds starts it afresh.
TEST_F(FileRead, FailedDataReadNamesItsSectorsAndPartition) {
  recording r{.clusters = {10, 11}, .channel = 3, .start_time = t0, .end_length = 16};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  const uint64_t cluster_11 = pdp->start_sector + pdp->data_off + 11 * SPC;
  disk.fail_read(cluster_11 + 2);
  read(h, 8);
  read(h, 20, qv_code(FILE_READ_FAILED));
  // The result is copied because the successful read further down resets the thread's record.
  const core_failure f = qv_last_failure();
  EXPECT_EQ(f.result, FILE_READ_FAILED);
  EXPECT_EQ(f.disk, 0);
  EXPECT_EQ(f.partition, static_cast<int>(pdp->part));
  EXPECT_EQ(f.first_sector, cluster_11);  // the piece of cluster 11 the read asked for
  // The read wanted 20 sectors and cluster 10 supplied 8, which leaves 12. The record describes
  // that whole request, not the single sector at cluster_11 + 2 that failed.
  EXPECT_EQ(f.sectors, 12u);
  read(h, 1);
  EXPECT_EQ(qv_last_failure().result, CORE_OK);
  EXPECT_EQ(qv_last_failure().sectors, 0u);
}

TEST_F(FileRead, SeekCountsFromTheFileStartAndStaysOnClusterBoundaries) {
  recording r{.clusters = {10, 12, 13}, .channel = 4, .start_time = t0, .end_length = 6};
  write_recording(disk, *pdp, r);
  struct row {
    uint32_t pos;
    int result;
    uint32_t cluster;
    uint32_t offset;
  };
  // A position on a boundary stays at the end of the earlier cluster: 16 gives cluster 10 offset
  // 16, not cluster 12 offset 0. The length is 2 * 16 + 6 = 38, so 38 itself is accepted and 39 is
  // refused with the position left at the start.
  const row rows[] = {
      {0, 0, 10, 0},         {1, 0, 10, 1},           {SPC, 0, 10, SPC},       {SPC + 1, 0, 12, 1},
      {2 * SPC, 0, 12, SPC}, {2 * SPC + 6, 0, 13, 6}, {2 * SPC + 7, 2, 10, 0},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.pos);
    file_rec* h = open(r);
    EXPECT_EQ(w.result, qv_file_seek(h, w.pos));
    EXPECT_EQ(w.cluster, h->cur_cluster);
    EXPECT_EQ(w.offset, h->cur_offset);
    // Starting at 99 shows that the 0 expected after a refused seek was written by the call.
    uint32_t tell = 99;
    EXPECT_EQ(QV_OK, qv_file_tell(h, &tell));
    EXPECT_EQ(w.result == 0 ? w.pos : 0u, tell);
    qv_file_close(h);
  }
  // A seek onto a boundary reads on in the next cluster.
  file_rec* h = open(r);
  ASSERT_EQ(QV_OK, qv_file_seek(h, SPC));
  auto buf = read(h, 2);
  EXPECT_TRUE(holds_data(buf.data(), 12, 0, 2));
}

TEST_F(FileRead, SeekIntoAMissingClusterReturns2) {
  recording r{.clusters = {10, 12, 13}, .channel = 4, .start_time = t0, .end_length = 6};
  write_recording(disk, *pdp, r);
  zizo_areas::put_index_byte(disk, *pdp, 13, 0x84);  // the third cluster now looks like a new file
  file_rec* h = open(r);
  // Position 33 is the first sector that needs the third cluster. The chain breaks there, and the
  // failed seek leaves the record on cluster 10.
  EXPECT_EQ(qv_code(FILE_OUT_OF_RANGE), qv_file_seek(h, 2 * SPC + 1));
  EXPECT_EQ(10u, h->cur_cluster);
}

TEST_F(FileRead, GotoClusOpensOnlyAFirstClusterOfAKnownPartition) {
  recording r{.clusters = {10, 11}, .channel = 0, .start_time = t0, .end_length = 3};
  write_recording(disk, *pdp, r);
  print_capture out;
  file_rec* h = reader();
  // Cluster 11 belongs to the recording but is its second cluster, so opening there is refused and
  // the warning names 10 as the place to start.
  EXPECT_EQ(qv_code(FILE_NOTHING_THERE), qv_file_goto_clus(h, 0, 1, 11));
  EXPECT_NE(std::string::npos, out.text().find("WARNING!!! qv_file_goto_clus() first_cluster:10, clus:11\n"));
  EXPECT_EQ(qv_code(FILE_NOTHING_THERE), qv_file_goto_clus(h, 0, 2, 10));
  EXPECT_NE(std::string::npos, out.text().find("get_pdp failed !!!!!\n"));
  EXPECT_EQ(qv_code(FILE_CLUSTER_OUT_OF_RANGE), qv_file_goto_clus(h, 0, 1, pdp->total_clus + 1));
  file_rec* w = alloc_file_rec();
  w->mode = FILE_MODE_WRITE;
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_goto_clus(w, 0, 1, 10));
  EXPECT_NE(std::string::npos, out.text().find("Invalid file read handle!!!!!\n"));
}

TEST_F(FileRead, UnpositionedRecordAnswers6) {
  file_rec* h = reader();
  uint8_t buf[512];
  EXPECT_EQ(qv_code(FILE_NOTHING_THERE), qv_file_read(h, buf, 1));
  EXPECT_EQ(qv_code(FILE_NOTHING_THERE), qv_file_seek(h, 0));
  uint32_t pos = 7;
  // Tell differs from read and seek: a valid record without a position answers OK with 0, and a
  // null result pointer is accepted.
  EXPECT_EQ(QV_OK, qv_file_tell(h, &pos));
  EXPECT_EQ(0u, pos);
  EXPECT_EQ(QV_OK, qv_file_tell(h, nullptr));
}

TEST_F(FileRead, StaleAndForeignHandlesAreRefused) {
  recording r{.clusters = {10}, .channel = 0, .start_time = t0, .end_length = 3};
  write_recording(disk, *pdp, r);
  file_rec* h = open(r);
  {
    print_capture quiet;
    build_all_chains();  // what a restart of the file system does to the generation
  }
  print_capture out;
  uint8_t buf[512];
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_read(h, buf, 1));
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_seek(h, 0));
  // The null pointer plays no part here, since tell accepts null for a valid record; the refusal
  // comes from the stale generation.
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_tell(h, nullptr));
  EXPECT_NE(std::string::npos, out.text().find("INVALID HANDLE: src/file,"));
  EXPECT_EQ(10u, h->cur_cluster);      // untouched
  EXPECT_EQ(QV_OK, qv_file_close(h));  // a stale handle can still be closed
  EXPECT_EQ(FILE_MODE_FREE, h->mode);

  file_rec outside{};
  outside.mode = FILE_MODE_READ;
  // This address lies inside the table but 4 bytes into record 3, so a check of the table's bounds
  // alone would let it through. The record named outside has a proper read mode but lies
  // elsewhere.
  auto* inside = reinterpret_cast<file_rec*>(reinterpret_cast<uint8_t*>(&g_file_recs[3]) + 4);
  out.clear();
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_read(&outside, buf, 1));
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_close(&outside));
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_close(inside));
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_close(nullptr));
  // One line for each of the four refused calls: a refusal prints once and no more.
  EXPECT_EQ(4u, std::count(out.text().begin(), out.text().end(), '\n'));
}

TEST_F(FileRead, AllRecordsInUseAndReuseOfAFreedOne) {
  std::vector<file_rec*> all;
  for (int i = 0; i < FILE_RECORDS; ++i) {
    file_rec* h = alloc_file_rec();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(&g_file_recs[i], h);
    EXPECT_EQ(fs_generation(), h->generation);
    h->mode = FILE_MODE_READ;
    // A marker value: the reused record must come back with 0 here, which proves that allocation
    // clears what the former user left.
    h->cur_cluster = 77;
    all.push_back(h);
  }
  print_capture out;
  EXPECT_EQ(nullptr, alloc_file_rec());
  EXPECT_EQ("none available handle\n", out.text());
  // With the table full this is the one free record, so the next allocation must return it. The
  // index needs FILE_RECORDS to be above 100.
  EXPECT_EQ(QV_OK, qv_file_close(all[100]));
  file_rec* again = alloc_file_rec();
  EXPECT_EQ(all[100], again);
  EXPECT_EQ(0u, again->cur_cluster);  // cleared
  out.clear();
  EXPECT_EQ(qv_code(FILE_BAD_HANDLE), qv_file_close(again));  // allocated but never opened: mode 0
  EXPECT_EQ("Not a active file handle!!!!!\n", out.text());
  close_all_file_records();
  for (file_rec* h : all) {
    EXPECT_EQ(FILE_MODE_FREE, h->mode);
    EXPECT_EQ(nullptr, h->pdp);
  }
}

}  // namespace
