// Crash restore of a partition left open: open and broken files closed,
// the write head moved, section 2 repaired, index bytes rebuilt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "core_result.h"
#include "file/index.h"
#include "file/restore.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "zizo_areas.h"
#include "zizo_files.h"

using namespace zizo_areas;
using namespace zizo_files;

namespace {

// Each test gets its own in-memory disk, but pdp points into the global g_drivers and
// shutdown_time is global too, so both are set up anew by prepare. Tests then add recordings, set
// the head in current_cluster, run the restore and read the items back through the core.
class Restore : public ::testing::Test {
 protected:
  void SetUp() override { prepare(area_geometry{}); }
  // The global outlives the fixture; a value left here would alter restores in later tests.
  void TearDown() override { shutdown_time = 0; }

  // Tests with several rows or halves call this again to start over. It zeroes shutdown_time and
  // refills pdp, so any value a test wants in them has to be set afterwards. The disk object
  // itself stays the same.
  void prepare(const area_geometry& g) {
    reset_core_state();
    pdp = &g_drivers[0];
    fill_pdp(pdp, g);
    pdp->status = 0;
    mark_reserved(disk, *pdp);
    shutdown_time = 0;
  }
  void add(const recording& r) { write_recording(disk, *pdp, r); }
  // The item as the core sees it (changes stay in the cache).
  dir_item_t item(uint32_t clus) {
    dir_item_t it{};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(0, get_dir_item_info(pdp, clus, &it));
    return it;
  }
  uint8_t index(uint32_t clus) {
    uint8_t b = 0;
    EXPECT_EQ(0, get_index_item_info(pdp, clus, &b));
    return b;
  }
  // Consecutive clusters from `from`, n of them.
  static std::vector<uint32_t> run(uint32_t from, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(from + i);
    return v;
  }

  // Sized for clusters of 2048 sectors, so that the tests can switch between this geometry and the
  // default one without making a new disk.
  memory_disk disk{disk_sectors_for(area_geometry{.total_clus = 2048, .sec_pre_clus = 2048})};
  pdp_t* pdp = nullptr;
  // 1 May 2024, 10:00:00, which the restore prints as "24- 5- 1 10: 0: 0". Other times are offsets
  // from it through at().
  uint32_t t0 = pack_time(24, 5, 1, 10, 0, 0);
  uint32_t at(int seconds) const { return time_add(t0, seconds); }
};

// Clusters of a recording start 10 seconds apart, so the open file at 11 to 13, begun at 30, has
// its last cluster at 50. With no shutdown time that start becomes the end time, and the length is
// set to a full cluster of 16 sectors. The scan range 10-->530 is the head plus 520.
TEST_F(Restore, OpenFileIsClosedAtTheStartOfItsLastClusterWithoutShutdownTime) {
  for (int32_t type : {0, 4}) {
    SCOPED_TRACE(type);
    prepare(area_geometry{});
    pdp->type = type;
    add({.clusters = run(8, 3), .channel = 2, .start_time = t0, .end_length = 5});
    add({.clusters = run(11, 3), .channel = 3, .start_time = at(30), .open = true});
    pdp->current_cluster = 10;
    print_capture out;
    ASSERT_EQ(0, restore_fs41(pdp));
    const uint32_t last_start = at(50);
    EXPECT_EQ(
        "restore_fs41() 10-->530\n"
        "  24- 5- 1 10: 0:50\n"
        "   0- 0- 0  0: 0: 0\n"
        "restore1 13 clus,clus->first_clus=11\n"
        "restore_clus_index 0 dev:8-->13\n",
        out.text());
    dir_item_t first = item(11), last = item(13);
    // In a file's first item, item_num holds the number of its last cluster counted from 0, so
    // three clusters give 2. The end time and length go into both the first and the last item.
    EXPECT_EQ(2u, first.item_num);
    EXPECT_EQ(16u, first.end_length);
    EXPECT_EQ(last_start, first.end_time);
    // Zero marks the end of the chain; it replaces the open mark.
    EXPECT_EQ(0u, last.down_cluster_no);
    EXPECT_EQ(16u, last.end_length);
    EXPECT_EQ(last_start, last.end_time);
    EXPECT_EQ(13u, pdp->current_cluster);
    EXPECT_EQ(time_add(last_start, 1), pdp->end_time1);
    EXPECT_EQ(0x55u, pdp->status);
    EXPECT_EQ(13u, pdp->index_sync_clus);
    // The closed file before it is left alone.
    EXPECT_EQ(5u, item(8).end_length);
    EXPECT_EQ(2u, item(10).item_num);
  }
}

TEST_F(Restore, PlausibleShutdownTimeEndsTheFileWithAnEstimatedLength) {
  // Clusters of 2048 sectors, so the estimate can show below a full cluster.
  prepare(area_geometry{.total_clus = 2048, .sec_pre_clus = 2048});
  struct row {
    int after;  // shutdown, seconds after the last cluster's start
    uint8_t img;
    uint32_t end;     // expected end time, seconds from t0
    uint16_t length;  // expected end_length
  };
  // Lengths grow by 64 sectors a second for img 1 and 128 for img 2, so 10 seconds give 640 and
  // 1280. Longer times are cut to the cluster's 2048. A shutdown 300 seconds after the cluster's
  // start is still believed; at 301, or before the start, the file ends at that start with a full
  // cluster.
  const row rows[] = {
      {10, 1, 10, 640},    {10, 2, 10, 1280}, {100, 2, 100, 2048},
      {300, 9, 300, 2048}, {301, 1, 0, 2048}, {-5, 1, 0, 2048},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(testing::Message() << w.after << " img " << int(w.img));
    prepare(area_geometry{.total_clus = 2048, .sec_pre_clus = 2048});
    add({.clusters = {20}, .channel = 1, .start_time = t0, .open = true, .img = w.img});
    pdp->current_cluster = 19;
    // Must follow prepare, which sets the shutdown time back to 0.
    shutdown_time = at(w.after);
    print_capture quiet;
    ASSERT_EQ(0, restore_fs41(pdp));
    EXPECT_EQ(at(static_cast<int>(w.end)), item(20).end_time);
    EXPECT_EQ(w.length, item(20).end_length);
    EXPECT_EQ(20u, pdp->current_cluster);
  }
}

TEST_F(Restore, EstimateFollowsTheDataRateAndStopsAt4096) {
  struct row {
    int seconds;
    uint8_t img;
    uint32_t length;
  };
  // Img 0 counts 256 sectors a second, so 5 seconds give 1280, and img 3 counts 193, so 10 seconds
  // give 1930 rather than 1920. Both 400 seconds and -1 yield 3840, which is 60 seconds at 64: an
  // implausible span is replaced, not used or refused.
  const row rows[] = {{100, 2, 4096}, {10, 2, 1280}, {10, 1, 640},   {10, 3, 1930},
                      {10, 6, 4096},  {5, 0, 1280},  {400, 1, 3840}, {-1, 1, 3840}};
  for (const row& w : rows) {
    SCOPED_TRACE(w.seconds);
    print_capture out;
    uint32_t len = 0;
    calcu_file_length(at(w.seconds), t0, w.img, &len);
    EXPECT_EQ(w.length, len);
    if (w.seconds == 10 && w.img == 2) {
      EXPECT_EQ("###### second = 10\ncalcu_file_length len->1280, img->2, sec->10\n", out.text());
    }
  }
}

// Clusters 10 and 11 of the first file are overwritten, so only 8 and 9 are left of it. The
// restore must cut the chain at 9 and still go on to close the newer file.
TEST_F(Restore, BrokenChainIsClosedAtTheLastGoodCluster) {
  add({.clusters = run(8, 4), .channel = 5, .start_time = t0, .end_length = 3});
  // Cluster 9 still links to 10, but 10 was taken by another channel's file.
  add({.clusters = run(10, 2), .channel = 6, .start_time = at(20), .open = true});
  dir_item_t nine = item(9);
  nine.down_cluster_no = 10;
  write_item(disk, *pdp, 9, nine);
  dir_item_t first = item(8);
  // Cleared so that the length 16 and item number 1 checked below can only have come from the
  // restore.
  first.end_length = 0;
  first.item_num = 0;
  write_item(disk, *pdp, 8, first);
  // The items were read through the cache and then changed on the disk beneath it. Resetting the
  // buffers makes the restore read the changed items; the next test does the same.
  init_buffers();
  pdp->current_cluster = 8;
  print_capture out;
  ASSERT_EQ(0, restore_fs41(pdp));
  EXPECT_NE(std::string::npos, out.text().find("restore3 9 clus,clus->first_clus=8\n"));
  EXPECT_EQ(1u, item(8).item_num);
  EXPECT_EQ(16u, item(8).end_length);
  // A cut file takes the end time already recorded in its last good cluster, unlike an open file,
  // which ends at its last cluster's start when no shutdown time is known.
  EXPECT_EQ(nine.end_time, item(8).end_time);
  EXPECT_EQ(0u, item(9).down_cluster_no);
  EXPECT_EQ(nine.end_time, item(9).end_time);
  EXPECT_EQ(11u, pdp->current_cluster);  // the open file after it is closed too
}

// Before closing a file the restore checks that the open item leads back to its first cluster, on
// the same channel and with matching positions. If any of this fails, it prints the reason and
// leaves the item open, yet the restore as a whole still succeeds.
TEST_F(Restore, DamagedOpenItemNeverChangesAnotherFile) {
  struct row {
    const char* what;
    void (*damage)(dir_item_t& last);
    const char* why;
  };
  // Each entry spoils one field of cluster 13, whose true values are first cluster 11, previous
  // cluster 12, position 2 and channel 2. The channel is the low four bits of item_attr, so the
  // mask keeps the upper four.
  const row rows[] = {
      {"names the closed file", [](dir_item_t& d) { d.first_cluster_no = 8; },
       "restore: cluster 13 left alone: its chain back to 8 breaks at cluster 13\n"},
      {"names a middle cluster", [](dir_item_t& d) { d.first_cluster_no = 9; },
       "restore: cluster 13 left alone: cluster 9 is not the first of a file\n"},
      {"other channel", [](dir_item_t& d) { d.item_attr = (d.item_attr & 0xF0) | 3; },
       "restore: cluster 13 left alone: the file at 11 is of another channel\n"},
      {"links up into the closed file", [](dir_item_t& d) { d.up_cluster_no = 10; },
       "restore: cluster 13 left alone: its chain back to 11 breaks at cluster 13\n"},
      {"far down its file", [](dir_item_t& d) { d.item_num = 40; },
       "restore: cluster 13 left alone: its chain back to 11 breaks at cluster 13\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    prepare(area_geometry{});
    // Both files use channel 2, so a differing channel cannot be what protects the closed one.
    add({.clusters = run(8, 3), .channel = 2, .start_time = t0, .end_length = 5});
    add({.clusters = run(11, 3), .channel = 2, .start_time = at(30), .open = true});
    dir_item_t last = item(13);
    r.damage(last);
    write_item(disk, *pdp, 13, last);
    init_buffers();
    // Taken after the reset and before the restore, as the state the closed file must keep.
    const dir_item_t closed_first = item(8), closed_last = item(10);
    pdp->current_cluster = 10;
    print_capture out;
    ASSERT_EQ(0, restore_fs41(pdp));
    EXPECT_TRUE(out.contains(r.why)) << out.text();
    EXPECT_EQ(closed_first.end_length, item(8).end_length);
    EXPECT_EQ(closed_first.item_num, item(8).item_num);
    EXPECT_EQ(closed_first.end_time, item(8).end_time);
    EXPECT_EQ(closed_last.end_time, item(10).end_time);
    EXPECT_EQ(0u, item(10).down_cluster_no);
    EXPECT_EQ(dir_item_layout::DOWN_OPEN, item(13).down_cluster_no) << "the damaged item is not closed";
    EXPECT_EQ(0x55u, pdp->status);
  }
}

TEST_F(Restore, ClusterMuchOlderThanTheOneBeforeEndsTheScan) {
  struct row {
    int older;  // seconds the next cluster lies before its predecessor
    uint32_t head;
  };
  // Cluster 9 starts at 110. A next cluster starting at 90 is taken for old data and the head
  // stays at 9; one starting at 100 is accepted and the head reaches 11. The printed time,
  // 10:01:50, is the start of cluster 9.
  for (const row& w : {row{20, 9}, row{10, 11}}) {
    SCOPED_TRACE(w.older);
    prepare(area_geometry{});
    add({.clusters = run(8, 2), .channel = 1, .start_time = at(100), .end_length = 2});
    add({.clusters = run(10, 2), .channel = 1, .start_time = at(110 - w.older), .end_length = 2});
    pdp->current_cluster = 8;
    print_capture out;
    ASSERT_EQ(0, restore_fs41(pdp));
    EXPECT_EQ(w.head, pdp->current_cluster);
    EXPECT_EQ(w.older > 10, out.contains("time out\n  24- 5- 1 10: 1:50\n"));
  }
}

// The upper bound is exclusive: from 8 the scan covers up to 527, so the open file there is closed
// and the one at 528 stays open. From 2040 the bound would be 2560, but it is cut to the
// partition's 2048 clusters. Empty clusters in between do not end the scan.
TEST_F(Restore, ScanStopsAt520ClustersAndAtTheEndOfThePartition) {
  add({.clusters = {8}, .channel = 0, .start_time = t0, .end_length = 2});
  add({.clusters = {527}, .channel = 0, .start_time = at(10), .open = true});
  add({.clusters = {528}, .channel = 0, .start_time = at(20), .open = true});
  pdp->current_cluster = 8;
  print_capture out;
  ASSERT_EQ(0, restore_fs41(pdp));
  EXPECT_TRUE(out.contains("restore_fs41() 8-->528\n"));
  EXPECT_EQ(527u, pdp->current_cluster);
  EXPECT_EQ(0u, item(527).down_cluster_no);
  EXPECT_EQ(0xFFFFFFFFu, item(528).down_cluster_no);

  prepare(area_geometry{});
  add({.clusters = {2040}, .channel = 0, .start_time = t0, .end_length = 2});
  add({.clusters = {2047}, .channel = 0, .start_time = at(10), .open = true});
  pdp->current_cluster = 2040;
  out.clear();
  ASSERT_EQ(0, restore_fs41(pdp));
  EXPECT_TRUE(out.contains("restore_fs41() 2040-->2048\n"));
  EXPECT_EQ(2047u, pdp->current_cluster);
}

// The new head is 10, and section 2 has to begin 256 clusters beyond it, at 266, with the start
// time of the item there. In the second half the section ends at 266 itself, so nothing would
// remain past the new start and all four of its fields are zeroed.
TEST_F(Restore, SectionTwoMovesAheadOfTheNewHeadOrIsCleared) {
  add({.clusters = run(8, 3), .channel = 0, .start_time = at(5000), .open = true});
  // Clusters 200 to 599 at 10 seconds each end at 4000, which matches the end_time2 set below.
  // Only the items matter here, so the data is not written.
  add({.clusters = run(200, 400), .channel = 1, .start_time = t0, .end_length = 2, .write_data = false});
  pdp->current_cluster = 8;
  pdp->start_cluster2 = 200;
  pdp->end_cluster2 = 599;
  pdp->end_time2 = at(4000);
  print_capture out;
  ASSERT_EQ(0, restore_fs41(pdp));
  EXPECT_EQ(10u, pdp->current_cluster);
  EXPECT_EQ(266u, pdp->start_cluster2);
  EXPECT_EQ(item(266).start_time, pdp->start_time2);
  EXPECT_EQ(599u, pdp->end_cluster2);

  prepare(area_geometry{});
  add({.clusters = run(8, 3), .channel = 0, .start_time = at(5000), .open = true});
  pdp->current_cluster = 8;
  pdp->start_cluster2 = 200;
  pdp->end_cluster2 = 266;
  pdp->start_time2 = t0;
  pdp->end_time2 = at(4000);
  out.clear();
  ASSERT_EQ(0, restore_fs41(pdp));
  EXPECT_TRUE(out.contains("pdp->start_cluster2 SET TO 0\n"));
  EXPECT_EQ(0u, pdp->start_cluster2);
  EXPECT_EQ(0u, pdp->end_cluster2);
  EXPECT_EQ(0u, pdp->start_time2);
  EXPECT_EQ(0u, pdp->end_time2);
}

TEST_F(Restore, IndexIsRebuiltFrom512BelowTheSyncPointWithoutWrapping) {
  struct row {
    uint32_t sync;
    uint32_t start;
  };
  // A sync point of 700 gives 700 - 512 = 188. For 300 and 0 the unsigned subtraction would wrap
  // to a huge number, so the start is held at 8, the first cluster of the recording.
  for (const row& w : {row{700, 188}, row{300, 8}, row{0, 8}}) {
    SCOPED_TRACE(w.sync);
    prepare(area_geometry{});
    add({.clusters = run(8, 700), .channel = 9, .start_time = t0, .end_length = 2, .write_data = false});
    pdp->current_cluster = 707;
    pdp->index_sync_clus = w.sync;
    // Wrong bytes just below and at the start of the rebuilt range.
    for (uint32_t c : {w.start - 1, w.start, 707u}) put_index_byte(disk, *pdp, c, 0xC1);
    print_capture out;
    ASSERT_EQ(0, restore_clus_index(pdp));
    EXPECT_EQ("restore_clus_index 0 dev:" + std::to_string(w.start) + "-->707\n", out.text());
    // Still wrong after the rebuild, which shows that nothing below the start was touched.
    EXPECT_EQ(0xC1, index(w.start - 1));
    // The low four bits carry channel 9, and 0x80 is added on the first cluster of a file, so
    // cluster 8 gives 0x89 and cluster 188, in mid-file, gives 0x09.
    EXPECT_EQ(w.start == 8 ? 0x89 : 0x09, index(w.start));
    EXPECT_EQ(0x09, index(707));
    EXPECT_EQ(707u, pdp->index_sync_clus);
  }
}

TEST_F(Restore, PartitionWithoutIndexAreaIsNotWrittenAtItsStart) {
  add({.clusters = run(8, 3), .channel = 0, .start_time = t0, .open = true});
  // With an offset of 0, index writes would land on the partition's first sector, so the restore
  // has to skip them.
  pdp->index_off = 0;
  pdp->current_cluster = 8;
  print_capture quiet;
  ASSERT_EQ(0, restore_fs41(pdp));
  // Changes wait in the cache until they are flushed; without this the write count could be 0 even
  // if the start had been overwritten.
  ASSERT_EQ(0, sync_disk(0));
  EXPECT_EQ(0, disk.writes_of(pdp->start_sector));
  EXPECT_EQ(0x55u, pdp->status);
}

TEST_F(Restore, FailingAccessorEndsTheRestoreWithItsLine) {
  add({.clusters = run(8, 40), .channel = 0, .start_time = t0, .open = true});
  pdp->current_cluster = 8;
  // The file fills 8 to 47, so the scan gets through its items and fails on reaching 48. The open
  // file has been seen by then, but the head must not move and the status must stay 0.
  disk.fail_read(dir_sector_of(*pdp, 48));  // the items after the file
  print_capture out;
  EXPECT_EQ(FILE_NO_SECTOR, restore_fs41(pdp));
  EXPECT_TRUE(out.contains("Error 4 : get_dir_item_info(pdp,clus1,pdir_item)\n"));
  EXPECT_EQ(0u, pdp->status);
  EXPECT_EQ(8u, pdp->current_cluster);

  prepare(area_geometry{});
  add({.clusters = run(8, 2), .channel = 0, .start_time = t0, .end_length = 2});
  dir_item_t eight = item(8);
  // The item itself reads well, but following its link fails, which gives a different error code
  // and line than the unreadable sector above.
  eight.down_cluster_no = 5000;  // beyond total_clus
  write_item(disk, *pdp, 8, eight);
  init_buffers();
  pdp->current_cluster = 8;
  out.clear();
  EXPECT_EQ(FILE_CLUSTER_OUT_OF_RANGE, restore_fs41(pdp));
  EXPECT_TRUE(out.contains("Error 5 : get_dir_item_info(pdp, pdir_item->down_cluster_no, &next_dir_item)\n"));
  EXPECT_EQ(0u, pdp->status);
}

}  // namespace
