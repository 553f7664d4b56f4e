// Index bytes: placement, accessors, every scan mode over patterns of
// index bytes, next_clus, bad clusters, area init and the index copy.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "core_result.h"
#include "file/index.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "print_capture.h"
#include "zizo_areas.h"

using namespace zizo_areas;

namespace {

// Shared setup for tests that work on one partition header and its memory disk directly. IndexCopy
// extends it for copy_index, which finds its partition through g_drivers instead of taking a
// header.
class IndexArea : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resets the cache so that a test does not meet sectors cached from the previous test's disk.
    init_buffers();
    fill_pdp(&pdp);
    // The two write head values matter when a scan is given end cluster 0. A forward scan from
    // 1200, past current_cluster, then stops at 1500, while one from 900 stops at 1000.
    pdp.current_cluster = 1000;
    pdp.end_cluster2 = 1500;
  }

  memory_disk disk{disk_sectors_for()};
  pdp_t pdp{};
};

TEST_F(IndexArea, BytesLieFiveHundredTwelveToASector) {
  struct row {
    uint32_t clus;
    uint64_t sector;
  };
  // The rows sit on sector edges: 511 is the last byte of sector 420 and 512 the first of 421.
  // Cluster 2048 equals the cluster total and is still accepted, landing in sector 424; the next
  // test shows 2049 refused.
  const row rows[] = {{0, 420}, {511, 420}, {512, 421}, {2047, 423}, {2048, 424}};
  for (const row& r : rows) {
    EXPECT_EQ(r.sector, index_item_sector(&pdp, r.clus));
    // The value depends on the cluster and is not zero: 511 gives 0x7F and 512 gives 0x40, so a
    // byte put on the wrong side of a sector edge shows up. Flushing lets the next line check the
    // disk without a sync.
    ASSERT_EQ(0, set_index_item_info(&pdp, r.clus, static_cast<uint8_t>(0x40 | (r.clus & 0x3F)), true));
    EXPECT_EQ(0x40 | (r.clus & 0x3F), disk.byte_at(r.sector, static_cast<int>(r.clus % 512)));
    uint8_t b = 0;
    ASSERT_EQ(0, get_index_item_info(&pdp, r.clus, &b));
    EXPECT_EQ(0x40 | (r.clus & 0x3F), b);
  }
}

TEST_F(IndexArea, AccessorsRefuseClustersAboveTotalAndReportUnreadableSectors) {
  // A marker value: the refused and failed reads below must leave the caller's byte as it was.
  uint8_t b = 0x11;
  print_capture out;
  EXPECT_EQ(FILE_CLUSTER_OUT_OF_RANGE, get_index_item_info(&pdp, 2049, &b));
  EXPECT_EQ(FILE_CLUSTER_OUT_OF_RANGE, set_index_item_info(&pdp, 0xFFFFFFFF, 0x80, true));
  EXPECT_EQ(0x11, b);
  // The range check comes before the sector is fetched, so a cluster number out of range costs no
  // disk access.
  EXPECT_EQ(0, disk.reads());
  // Clusters 600 and 601 share index sector 421, so one injected failure covers both accessors.
  // The setter fails too because it has to read the whole sector before changing one byte in it.
  disk.fail_read(index_item_sector(&pdp, 600));
  EXPECT_EQ(FILE_NO_SECTOR, get_index_item_info(&pdp, 600, &b));
  EXPECT_EQ(FILE_NO_SECTOR, set_index_item_info(&pdp, 601, 0x80, false));
  EXPECT_EQ(0x11, b);
}

TEST_F(IndexArea, SetWithoutFlushWaitsForTheSync) {
  // With the flush argument false the new byte stays in the cache, so the disk sees no write until
  // sync_disk runs.
  ASSERT_EQ(0, set_index_item_info(&pdp, 700, 0x83, false));
  EXPECT_EQ(0, disk.writes_of(index_item_sector(&pdp, 700)));
  ASSERT_EQ(0, sync_disk(0));
  EXPECT_EQ(0x83, raw_index_byte(disk, pdp, 700));
}

TEST(IndexItem, MakeAndMapFromDirectoryItems) {
  uint8_t b;
  // The kind goes into the top two bits and the channel is cut to the low six: 0x45 becomes 5, and
  // 5 with kind 2 in the top bits (0x80) gives 0x85.
  make_index_item(&b, 0x45, 2);
  EXPECT_EQ(0x85, b);
  make_index_item(&b, 63, 3);
  EXPECT_EQ(0xFF, b);
  struct row {
    uint8_t item_type;
    uint8_t expected;  // channel 37 in every row
  };
  // Attributes 0x05 and 0x02 supply the low and high hex digits of channel 0x25. The item type
  // picks the top bits: 0 and 2 give 00, 1 gives 10, 3 gives 01, and the tested values 4 and 0xFE
  // give 11, the bad mark.
  const row rows[] = {{0, 0x25}, {1, 0xA5}, {2, 0x25}, {3, 0x65}, {4, 0xE5}, {0xFE, 0xE5}};
  for (const row& r : rows) {
    dir_item_t item{};
    item.item_type = r.item_type;
    item.item_attr = 0x05;
    item.item_attr2 = 0x02;
    EXPECT_EQ(r.expected, index_item_from_dir_item(&item)) << int(r.item_type);
  }
}

// One scan: background byte for clusters 0..total_clus-1, bytes that
// differ, the call, and its outcome.
struct scan_case {
  const char* name;
  uint8_t background;
  // Top two bits of a value: 00 continues a file, 10 starts one, 01 starts one of the second kind,
  // 11 is bad. The low six bits are the channel, so 0x84 is a file start of channel 4 and 0xC4 a
  // bad cluster of channel 4.
  std::map<uint32_t, uint8_t> bytes;
  int mode;
  uint32_t start;
  // Upper bound for forward modes and lower bound for backward ones, itself included in the scan.
  // Zero asks for bounds derived from the write head and rev_clus.
  uint32_t end;
  uint32_t channel;
  int result;
  // Compared only when result is CORE_OK, so failing cases can leave it out.
  uint32_t found = 0;
  // Number of reserved clusters at the start of the partition. It stops a backward scan with end
  // 0: from 900 a match at cluster 7 is not reached with the default 8, but cluster 0 is reached
  // when this is 0.
  uint32_t rev_clus = 8;
};
// Names the case in failure messages (the default printer dumps raw bytes,
// padding included).
void PrintTo(const scan_case& c, std::ostream* os) { *os << c.name; }

// Takes its disk and header from IndexArea, whose SetUp runs anew for each case, so the cases do
// not share index bytes.
class IndexScan : public IndexArea, public ::testing::WithParamInterface<scan_case> {};

TEST_P(IndexScan, GivesTheExpectedCluster) {
  const scan_case& c = GetParam();
  pdp.rev_clus = c.rev_clus;
  // The background has to be laid before the single bytes, or it would overwrite them.
  fill_index(disk, pdp, c.background);
  for (const auto& [clus, value] : c.bytes) put_index_byte(disk, pdp, clus, value);
  uint32_t out = 0xDEADBEEF;
  print_capture capture;
  EXPECT_EQ(c.result, get_next_clus_no(&pdp, c.mode, c.start, c.end, &out, c.channel));
  // A scan that does not succeed must leave the output cluster untouched, which the marker value
  // proves.
  EXPECT_EQ(c.result == CORE_OK ? c.found : 0xDEADBEEF, out);
}

const uint32_t ANY = index_byte::ANY_CHANNEL;

// Apart from THIS_CLUS, which answers with the start itself, scans look from the neighbour of the
// start cluster. In down_next_of_channel the start byte 0x84 sets channel 4, overriding the
// argument 7; 101 and 102 belong to channel 5, 103 is bad, so 104 is the answer. Background 0x3F
// is channel 63 and matches no search for channel 4. The lambda at the end turns case names into
// test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, IndexScan,
    ::testing::Values(
        // forward modes, explicit bounds
        scan_case{"used_skips_bad_and_other_channels",
                  0x3F,
                  {{101, 0xC4}, {102, 0x05}, {103, 0x04}},
                  NEXT_USED_CLUS,
                  100,
                  200,
                  4,
                  CORE_OK,
                  103},
        scan_case{"used_any_channel",
                  0xFF,
                  {{101, 0xC4}, {102, 0x05}},
                  NEXT_USED_CLUS,
                  100,
                  200,
                  ANY,
                  CORE_OK,
                  102},
        scan_case{"used_from_511_reads_next_sector",
                  0xFF,
                  {{512, 0x04}},
                  NEXT_USED_CLUS,
                  511,
                  600,
                  4,
                  CORE_OK,
                  512},
        scan_case{
            "used_none_within_bounds", 0x3F, {{201, 0x04}}, NEXT_USED_CLUS, 100, 200, 4, SCAN_NOT_FOUND},
        scan_case{
            "used_found_on_upper_bound", 0x3F, {{200, 0x04}}, NEXT_USED_CLUS, 100, 200, 4, CORE_OK, 200},
        scan_case{"file_any_channel_second_kind",
                  0x00,
                  {{101, 0x05}, {102, 0xC3}, {103, 0x47}},
                  NEXT_FILE_CLUS,
                  100,
                  200,
                  ANY,
                  CORE_OK,
                  103},
        scan_case{"file_any_channel",
                  0x00,
                  {{101, 0x05}, {104, 0x8A}},
                  NEXT_FILE_CLUS,
                  100,
                  200,
                  ANY,
                  CORE_OK,
                  104},
        scan_case{
            "file_own_channel", 0x00, {{101, 0x85}, {102, 0x44}}, NEXT_FILE_CLUS, 100, 200, 4, CORE_OK, 102},
        scan_case{
            "chan_file_start_is_special", 0x3F, {{101, 0x84}}, NEXT_CHAN_CLUS, 100, 200, 4, SCAN_SPECIAL},
        scan_case{
            "chan_bad_counts", 0x3F, {{101, 0x05}, {102, 0xC4}}, NEXT_CHAN_CLUS, 100, 200, 4, CORE_OK, 102},
        scan_case{"chan_second_kind_counts", 0x3F, {{101, 0x44}}, NEXT_CHAN_CLUS, 100, 200, 4, CORE_OK, 101},
        scan_case{
            "bad_any_channel", 0x04, {{101, 0x85}, {102, 0xC7}}, NEXT_BAD_CLUS, 100, 200, 4, CORE_OK, 102},
        scan_case{"this", 0x3F, {}, THIS_CLUS, 100, 200, 4, CORE_OK, 100},
        scan_case{
            "any_file", 0x3F, {{101, 0x04}, {102, 0x47}}, NEXT_ANY_FILE_CLUS, 100, 200, 4, CORE_OK, 102},
        // DOWN_CLUS follows the start cluster's own channel
        scan_case{"down_bad_then_file_start",
                  0x3F,
                  {{100, 0x04}, {101, 0xC4}, {102, 0x84}},
                  DOWN_CLUS,
                  100,
                  200,
                  4,
                  SCAN_NEW_FILE},
        scan_case{"down_second_kind_start",
                  0x3F,
                  {{100, 0x04}, {101, 0x44}},
                  DOWN_CLUS,
                  100,
                  200,
                  4,
                  SCAN_NEW_FILE},
        scan_case{"down_next_of_channel",
                  0x3F,
                  {{100, 0x84}, {101, 0x05}, {102, 0x85}, {103, 0xC4}, {104, 0x04}},
                  DOWN_CLUS,
                  100,
                  200,
                  7,
                  CORE_OK,
                  104},
        scan_case{"down_end_of_bounds", 0x3F, {{100, 0x04}}, DOWN_CLUS, 100, 200, 4, SCAN_NOT_FOUND},
        // backward modes: the end cluster is the lower bound
        scan_case{"prev_used", 0x3F, {{99, 0xC4}, {98, 0x04}}, PREV_USED_CLUS, 100, 50, 4, CORE_OK, 98},
        scan_case{"prev_used_from_512_reads_previous_sector",
                  0x3F,
                  {{511, 0x04}},
                  PREV_USED_CLUS,
                  512,
                  1,
                  4,
                  CORE_OK,
                  511},
        scan_case{
            "prev_used_below_lower_bound", 0x3F, {{49, 0x04}}, PREV_USED_CLUS, 100, 50, 4, SCAN_NOT_FOUND},
        scan_case{"prev_file", 0x3F, {{99, 0x04}, {98, 0x84}}, PREV_FILE_CLUS, 100, 50, 4, CORE_OK, 98},
        scan_case{
            "up_start_not_continuation", 0x3F, {{100, 0x84}, {99, 0x04}}, UP_CLUS, 100, 50, 4, SCAN_SPECIAL},
        scan_case{"up", 0x3F, {{100, 0x04}, {99, 0xC4}, {98, 0x04}}, UP_CLUS, 100, 50, 4, CORE_OK, 98},
        scan_case{
            "prev_or_file_at_file_start", 0x3F, {{100, 0x84}}, PREV_OR_FILE_CLUS, 100, 50, 4, SCAN_SPECIAL},
        scan_case{"prev_or_file_other_channel_start",
                  0x3F,
                  {{100, 0x85}, {99, 0x04}},
                  PREV_OR_FILE_CLUS,
                  100,
                  50,
                  4,
                  CORE_OK,
                  99},
        // end cluster 0: bounds from the write head (current 1000, end_cluster2 1500)
        scan_case{"head_behind_found", 0x3F, {{1400, 0x84}}, NEXT_FILE_CLUS, 1200, 0, 4, CORE_OK, 1400},
        scan_case{"head_behind_beyond_end_cluster2",
                  0x3F,
                  {{1600, 0x84}},
                  NEXT_FILE_CLUS,
                  1200,
                  0,
                  4,
                  SCAN_NOT_FOUND},
        scan_case{
            "head_before_beyond_current", 0x3F, {{1001, 0x84}}, NEXT_FILE_CLUS, 900, 0, 4, SCAN_NOT_FOUND},
        scan_case{
            "head_before_stops_at_rev_clus", 0x3F, {{7, 0x84}}, PREV_FILE_CLUS, 900, 0, 4, SCAN_NOT_FOUND},
        scan_case{"backward_to_cluster_zero", 0x3F, {{0, 0x84}}, PREV_FILE_CLUS, 900, 0, 4, CORE_OK, 0, 0},
        scan_case{"backward_cluster_zero_not_matching",
                  0x3F,
                  {{0, 0x85}},
                  PREV_FILE_CLUS,
                  900,
                  0,
                  4,
                  SCAN_NOT_FOUND,
                  0,
                  0},
        // corrupt arguments end cleanly
        scan_case{"upper_bound_beyond_total", 0x3F, {}, NEXT_USED_CLUS, 100, 0xFFFFFFFF, 4, SCAN_NOT_FOUND},
        scan_case{"start_above_total", 0x3F, {}, NEXT_USED_CLUS, 2049, 3000, 4, FILE_CLUSTER_OUT_OF_RANGE},
        scan_case{"unknown_mode", 0x04, {}, 13, 100, 200, 4, SCAN_NOT_FOUND},
        // NEW_CLUS ignores channel and bounds
        scan_case{"new_takes_first_usable", 0xC0, {{150, 0x07}}, NEW_CLUS, 100, 120, 4, CORE_OK, 101},
        scan_case{"new_skips_reserved", 0xC0, {{8, 0x00}}, NEW_CLUS, 2, 0, 4, CORE_OK, 8},
        scan_case{"new_runs_out_at_total", 0x3F, {}, NEW_CLUS, 2047, 0, 4, SCAN_NOT_FOUND}),
    [](const ::testing::TestParamInfo<scan_case>& info) { return std::string(info.param.name); });

TEST_F(IndexArea, NewClusReusesBadDataClusters) {
  fill_index(disk, pdp, 0x00);
  put_index_byte(disk, pdp, 101, 0xC0);
  // One counted bad cluster, so that handing out cluster 101 brings the count down to exactly 0.
  pdp.e_clus = 1;
  uint32_t out = 0;
  {
    print_capture capture;
    ASSERT_EQ(0, get_next_clus_no(&pdp, NEW_CLUS, 100, 0, &out, 4));
    EXPECT_EQ(101u, out);
    EXPECT_EQ(0, pdp.e_clus);
    // The 1000 in the second message is current_cluster from SetUp; it shows that the header is
    // saved once the count has changed.
    EXPECT_EQ("try to write bad cluster, dev = 0, part = 1, clus = 101\nsave_pdp, 0.1 -- 1000 clus\n",
              capture.text());
  }
  print_capture capture;
  // The message appears again for the same call, so the scan itself leaves the bad mark in the
  // index byte. This time the count already stands at 0 when the cluster is taken.
  ASSERT_EQ(0, get_next_clus_no(&pdp, NEW_CLUS, 100, 0, &out, 4));
  EXPECT_EQ(0, pdp.e_clus);  // never below zero
  EXPECT_NE(std::string::npos, capture.text().find("try to write bad cluster"));
}

TEST_F(IndexArea, ScanOverUnreadableSectorGivesFour) {
  fill_index(disk, pdp, 0x3F);
  // Makes the second index sector, clusters 512 to 1023, unreadable. The forward scan from 500
  // finds no channel 4 in 501 to 511 and then needs it; the backward scan from 520 starts inside
  // it.
  disk.fail_read(index_item_sector(&pdp, 512));
  uint32_t out = 7;
  print_capture capture;
  EXPECT_EQ(FILE_NO_SECTOR, get_next_clus_no(&pdp, NEXT_USED_CLUS, 500, 700, &out, 4));
  EXPECT_EQ(FILE_NO_SECTOR, get_next_clus_no(&pdp, PREV_USED_CLUS, 520, 0, &out, 4));
  // NEW_CLUS passes reserved clusters 501..511 and then needs the next sector.
  fill_index(disk, pdp, 0xC0);
  // With the usual 8 reserved clusters NEW_CLUS would accept 501, since it takes the byte 0xC0,
  // and would not get as far as the unreadable sector.
  pdp.rev_clus = 600;
  // Must follow the refill: the scans above may have left blocks with the old background in the
  // cache.
  init_buffers();
  EXPECT_EQ(FILE_NO_SECTOR, get_next_clus_no(&pdp, NEW_CLUS, 500, 0, &out, 4));
  EXPECT_EQ(7u, out);
}

TEST_F(IndexArea, NextClusHidesEndOfChainAndNeedsAnIndex) {
  fill_index(disk, pdp, 0x3F);
  put_index_byte(disk, pdp, 100, 0x04);
  put_index_byte(disk, pdp, 101, 0xC4);
  put_index_byte(disk, pdp, 102, 0x84);
  uint32_t out = 0;
  // From 100 the scan passes the bad cluster 101 and meets the file start at 102, which ends the
  // chain. next_clus turns that SCAN_NEW_FILE into SCAN_NOT_FOUND but hands SCAN_SPECIAL through
  // unchanged.
  EXPECT_EQ(SCAN_NEW_FILE, get_next_clus_no(&pdp, DOWN_CLUS, 100, 200, &out, 4));
  EXPECT_EQ(SCAN_NOT_FOUND, next_clus(&pdp, DOWN_CLUS, 100, 200, &out, 4));
  // Starts at 101 because NEXT_CHAN_CLUS counts bad clusters: from 100 it would succeed with 101
  // and not reach the file start at 102.
  EXPECT_EQ(SCAN_SPECIAL, next_clus(&pdp, NEXT_CHAN_CLUS, 101, 200, &out, 4));
  ASSERT_EQ(0, next_clus(&pdp, NEXT_FILE_CLUS, 100, 200, &out, 4));
  EXPECT_EQ(102u, out);
  // An index offset of 0 means the partition has no index area. next_clus must notice this before
  // it reads, hence the counters cleared after the scans above.
  pdp.index_off = 0;
  disk.clear_counters();
  EXPECT_EQ(SCAN_NO_INDEX, next_clus(&pdp, NEXT_FILE_CLUS, 100, 200, &out, 4));
  EXPECT_EQ(0, disk.reads());
}

TEST_F(IndexArea, SetBadClusMarksOnceAndCounts) {
  put_index_byte(disk, pdp, 300, 0x85);
  pdp.e_clus = 2;
  {
    print_capture capture;
    EXPECT_EQ(0, set_bad_clus(&pdp, 300));
    EXPECT_EQ("set bad clus : dev 0, clus 300\nsave_pdp, 0.1 -- 1000 clus\n", capture.text());
  }
  // Marking sets both top bits and keeps the channel: 0x85 becomes 0xC5.
  EXPECT_EQ(0xC5, raw_index_byte(disk, pdp, 300));  // flushed at once
  EXPECT_EQ(3, pdp.e_clus);
  print_capture capture;
  // The second call finds the mark and leaves e_clus alone, so a cluster reported twice is counted
  // once. The out of range cluster below is not counted either.
  EXPECT_EQ(FILE_ALREADY_BAD, set_bad_clus(&pdp, 300));
  EXPECT_EQ(3, pdp.e_clus);
  EXPECT_EQ(FILE_CLUSTER_OUT_OF_RANGE, set_bad_clus(&pdp, 5000));
  EXPECT_EQ(3, pdp.e_clus);
}

TEST_F(IndexArea, InitZeroesTheAreaAndReservesAcrossSectors) {
  const uint64_t first = 3000;
  // 600 reserved clusters are 512 + 88: the first sector is filled with 0xC0, the second only in
  // bytes 0 to 87, and the other 18 are zero.
  const uint32_t size = 20, rev_clus = 600;
  // Fills one sector more than the area holds. That last one is a guard, checked below to still be
  // 0x11.
  for (uint64_t s = 0; s <= size; ++s) std::memset(disk.sector(first + s), 0x11, SECTOR_BYTES);
  // This is the sector in which the reserved run ends. If init_index_area left the cached block as
  // it is, its old 0x11 bytes could come back through the cache.
  release_block(read_block(0, first + 1));  // a stale cached copy
  ASSERT_EQ(0, init_index_area(0, first, rev_clus, size));
  ASSERT_EQ(0, sync_disk(0));
  for (uint64_t s = 0; s < size; ++s) {
    for (int i = 0; i < SECTOR_BYTES; ++i) {
      uint64_t clus = s * 512 + i;
      ASSERT_EQ(clus < rev_clus ? 0xC0 : 0x00, disk.byte_at(first + s, i)) << clus;
    }
  }
  EXPECT_EQ(0x11, disk.byte_at(first + size, 0));
  EXPECT_EQ(0, init_index_area(0, 0, rev_clus, size));
  // Without this reset the first sector could still be served from the cache, and the injected
  // read failure would not be met.
  init_buffers();
  disk.fail_read(first);
  print_capture capture;
  EXPECT_EQ(FILE_NO_SECTOR, init_index_area(0, first, rev_clus, size));
}

class IndexCopy : public IndexArea {
 protected:
  void SetUp() override {
    IndexArea::SetUp();
    // The driver table is global, so leftovers of other tests are freed first. Filling slot 3 must
    // come after this loop, which would otherwise free it again. A slot other than the first also
    // shows that the partition is not simply taken from the front of the table.
    for (pdp_t& slot : g_drivers) slot.type = FREE_SLOT_TYPE;
    driver = &g_drivers[3];
    fill_pdp(driver);
    // Each of the 16 index sectors gets its own value, 0x30 to 0x3F, so sectors that are swapped,
    // repeated or left out show up.
    for (uint32_t s = 0; s < 16; ++s) std::memset(disk.sector(index_start + s), int(0x30 + s), SECTOR_BYTES);
  }
  // Frees the slots again because the table outlives this test's disk.
  void TearDown() override {
    for (pdp_t& slot : g_drivers) slot.type = FREE_SLOT_TYPE;
  }
  pdp_t* driver = nullptr;
  const uint64_t index_start = 420;                     // 100 + 320
  // Comes to 33188, the offset2 that copy_index prints: partition start 100, data offset 336 and
  // 2047 clusters of 16 sectors.
  const uint64_t last_cluster = 100 + 336 + 2047 * 16;  // start of cluster 2047
};

TEST_F(IndexCopy, CopiesToTheLastClusterAndBack) {
  {
    print_capture capture;
    // The last argument is the direction: 1 copies the index area to the last cluster, 0 brings it
    // back. The size of 16 sectors is data_off minus index_off, 336 - 320.
    ASSERT_EQ(0, copy_index(0, 1, 1));
    EXPECT_EQ("copy_index : size=16,offset1=420,offset2=33188\n", capture.text());
  }
  for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(0x30 + s, disk.byte_at(last_cluster + s, 100)) << s;
  // The first sector after the last cluster; a copy one sector too long would write here.
  EXPECT_EQ(0, disk.writes_of(last_cluster + 16));

  // New contents go straight to the disk, so the copy back must deliver 0x70 onwards and not the
  // values the first copy handled.
  for (uint32_t s = 0; s < 16; ++s) std::memset(disk.sector(last_cluster + s), int(0x70 + s), SECTOR_BYTES);
  print_capture capture;
  ASSERT_EQ(0, copy_index(0, 1, 0));
  for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(0x70 + s, disk.byte_at(index_start + s, 7)) << s;
}

TEST_F(IndexCopy, FailuresAndRefusals) {
  print_capture capture;
  EXPECT_EQ(FILE_BAD_ARGUMENT, copy_index(0, 2, 1));  // no such partition
  EXPECT_EQ(FILE_BAD_ARGUMENT, copy_index(1, 1, 1));
  EXPECT_EQ(FILE_BAD_ARGUMENT, copy_index(0, 1, 2));  // no such direction
  disk.fail_read(index_start + 3);
  EXPECT_EQ(FILE_READ_FAILED, copy_index(0, 1, 1));
  // The fourth index sector fails to read, yet even the first target sector is unwritten: reading
  // comes before writing, so an old copy is not half replaced.
  EXPECT_EQ(0, disk.writes_of(last_cluster));
  // Clears the counts so that the check at the end of the test covers just the corrupt headers.
  disk.clear_counters();
  // An index area larger than a cluster, or a corrupt header, would make
  // the copy run past the partition: nothing is written.
  const struct {
    // In order: an index area of 80 sectors against a cluster of 16, a data offset below the index
    // offset, which would wrap as an unsigned difference, no index area, and no clusters, hence no
    // last cluster to copy to.
    uint32_t index_off, data_off, total_clus;
  } corrupt[] = {{320, 400, 2048}, {320, 300, 2048}, {0, 336, 2048}, {320, 336, 0}};
  for (const auto& c : corrupt) {
    driver->index_off = c.index_off;
    driver->data_off = c.data_off;
    driver->total_clus = c.total_clus;
    // Empties the text so that each header has to produce its own message.
    capture.clear();
    EXPECT_EQ(FILE_BAD_ARGUMENT, copy_index(0, 1, 1));
    EXPECT_NE(std::string::npos, capture.text().find("does not fit"));
  }
  // Looks at the whole disk, since a copy with wrong offsets could land anywhere, not just in the
  // last cluster.
  for (uint64_t s = 0; s < disk_sectors_for(); s += 1) ASSERT_EQ(0, disk.writes_of(s));
}

TEST_F(IndexCopy, WriteFailureGivesFour) {
  // Fails the sixth target sector, so the error comes up in the middle of the copy and must still
  // reach the caller.
  disk.fail_write(last_cluster + 5);
  print_capture capture;
  EXPECT_EQ(FILE_WRITE_FAILED, copy_index(0, 1, 1));
}

}  // namespace
