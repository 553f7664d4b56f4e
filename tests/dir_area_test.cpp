// Directory items: layout, placement, range checks, the accessors' effects
// on cache and disk, the effective end time, item making and area init.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/le.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "core_result.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "print_capture.h"
#include "zizo_areas.h"

using namespace zizo_areas;
namespace L = dir_item_layout;

namespace {

// The time fixed_clock hands out. SetUp sets it before installing the hook, so an item's start and
// end time can be compared exactly.
uint32_t g_fixed_now;
uint32_t fixed_clock() { return g_fixed_now; }

// gtest builds a new object for each test, so the disk and pdp start fresh. The buffers, the clock
// hook and the repeat counter live outside the object, so SetUp or the test itself has to reset
// them.
class DirArea : public ::testing::Test {
 protected:
  void SetUp() override {
    init_buffers();
    fill_pdp(&pdp);
    g_fixed_now = pack_time(24, 3, 15, 10, 20, 30);
    set_fs_clock(&fixed_clock);
  }
  void TearDown() override { set_fs_clock(nullptr); }

  memory_disk disk{disk_sectors_for()};
  pdp_t pdp{};
};

// Gives each field a different non-zero value, so two swapped fields or a reversed byte order show
// up in the encoded bytes.
dir_item_t sample_item() {
  dir_item_t item{};
  item.item_type = 1;
  item.item_attr = 0xA5;
  item.item_num = 0x1234;
  item.start_time = 0x11223344;
  item.end_time = 0x55667788;
  item.down_cluster_no = 0x99AABBCC;
  item.end_length = 0xDDEE;
  item.head_length = 0x0102;
  item.up_cluster_no = 0x03040506;
  item.first_cluster_no = 0x0708090A;
  item.img = 0x0B;
  item.item_attr2 = 0x0C;
  item.repeat = 0x0D;
  item.reserved = 0x0E;
  return item;
}

TEST(DirItemLayout, FieldsSitAtTheirOffsets) {
  uint8_t raw[32];
  // None of the expected bytes is 0xFF, so a byte the encoder skips stays visible.
  std::memset(raw, 0xFF, sizeof raw);
  dir_item_t item = sample_item();
  dir_item_encode(&item, raw);
  // Multi-byte fields are little-endian: item_num 0x1234 becomes 34 12 at offset 2. up_cluster_no
  // starts at 20 and first_cluster_no at 24, while item_attr2 sits far from item_attr, at 29.
  const uint8_t expected[32] = {0x01, 0xA5, 0x34, 0x12, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66,
                                0x55, 0xCC, 0xBB, 0xAA, 0x99, 0xEE, 0xDD, 0x02, 0x01, 0x06, 0x05,
                                0x04, 0x03, 0x0A, 0x09, 0x08, 0x07, 0x0B, 0x0C, 0x0D, 0x0E};
  EXPECT_EQ(0, std::memcmp(raw, expected, 32));
  // Decoding is checked by encoding the result again: a field decoded from the wrong place would
  // change the bytes.
  dir_item_t back{};
  dir_item_decode(raw, &back);
  uint8_t again[32];
  dir_item_encode(&back, again);
  EXPECT_EQ(0, std::memcmp(again, expected, 32));
}

TEST(DirItemLayout, SplitFields) {
  struct row {
    uint8_t attr, attr2;
    uint32_t channel, media, rtype;
  };
  // Channel takes bits 0-3 of attr and bits 0-1 of attr2, media bits 4-5 of attr, record type bits
  // 6-7 of attr and 2-7 of attr2. So 0x25 with 0x02 gives channel 2*16+5 = 37 and media 2, and
  // 0x80 with 0x04 gives type 1*4+2 = 6.
  const row rows[] = {
      {0x25, 0x02, 37, 2, 0},  // channel 37: 5 low, 2 high
      {0x80, 0x04, 0, 0, 6},   // record type 6: 2 low, 1 in bits 2-7
      {0xFF, 0xFF, 63, 3, 255},
      {0x10, 0x00, 0, 1, 0},
  };
  for (const row& r : rows) {
    dir_item_t item{};
    item.item_attr = r.attr;
    item.item_attr2 = r.attr2;
    EXPECT_EQ(r.channel, dir_item_channel(&item));
    EXPECT_EQ(r.media, dir_item_media(&item));
    EXPECT_EQ(r.rtype, dir_item_record_type(&item));
  }
}

TEST_F(DirArea, ItemsLieSixteenToASectorFromTheAreaStart) {
  struct row {
    uint32_t clus;
    uint64_t sector;
    int offset;
  };
  // The sector is 287 + clus / 16 and the offset clus % 16 * 32. Cluster 31 gives 287+1 = 288 and
  // 15*32 = 480; cluster 2048, the highest valid one, starts sector 287+128 = 415.
  const row rows[] = {{0, 287, 0}, {15, 287, 480}, {16, 288, 0}, {31, 288, 480}, {2048, 415, 0}};
  for (const row& r : rows) {
    EXPECT_EQ(r.sector, dir_item_sector(&pdp, r.clus)) << r.clus;
    EXPECT_EQ(r.offset, dir_item_offset(r.clus)) << r.clus;
    dir_item_t item = sample_item();
    // Stamping the cluster number into the item lets the raw read below prove which slot was
    // written.
    item.first_cluster_no = r.clus;
    // The flush is needed because the next step looks at the disk itself, not through the cache.
    ASSERT_EQ(0, set_dir_item_info(&pdp, r.clus, &item, true));
    dir_item_t raw{};
    dir_item_decode(disk.sector(r.sector) + r.offset, &raw);
    EXPECT_EQ(r.clus, raw.first_cluster_no);
  }
  // Clusters 16..31 share one sector: reading all of them reads it once.
  init_buffers();
  // With the buffers just reset, cluster 16 has to load the sector, and the 15 gets after it must
  // be served from the cache.
  disk.clear_counters();
  for (uint32_t c = 16; c < 32; ++c) {
    dir_item_t item{};
    ASSERT_EQ(0, get_dir_item_info(&pdp, c, &item));
  }
  EXPECT_EQ(1, disk.reads());
}

TEST_F(DirArea, ClusterAboveTotalIsRefusedWithoutTouchingADisk) {
  dir_item_t item = sample_item();
  uint32_t t = 0;
  // Each accessor is wrapped to take just the cluster number, so one loop can hold them all to the
  // same bound.
  const std::vector<std::function<int(uint32_t)>> accessors = {
      [&](uint32_t c) { return get_dir_item_info(&pdp, c, &item); },
      [&](uint32_t c) { return get_dir_item_time(&pdp, c, &t); },
      [&](uint32_t c) { return get_dir_item_time1(&pdp, c, &t); },
      [&](uint32_t c) { return set_dir_item_info(&pdp, c, &item, true); },
      [&](uint32_t c) { return set_dir_item_end_time(&pdp, c, 7, true); },
      [&](uint32_t c) { return set_dir_item_down_clus(&pdp, c, 9, true); },
      [&](uint32_t c) { return set_dir_item_ud_no(&pdp, c, 3, true); },
      [&](uint32_t c) { return set_dir_last_item(&pdp, c, 4, 7, true); },
      [&](uint32_t c) { return set_dir_first_item(&pdp, c, 4, 2, 7, true); },
  };
  for (size_t i = 0; i < accessors.size(); ++i) {
    disk.clear_counters();
    // The bound is inclusive: total_clus itself, 2048 here, is a valid item number, and 2049 is
    // the first one refused.
    EXPECT_EQ(CORE_OK, accessors[i](pdp.total_clus)) << i;
    // Created after the accepted call, so the text searched below comes from the two refusals.
    print_capture out;
    EXPECT_EQ(FILE_CLUSTER_OUT_OF_RANGE, accessors[i](pdp.total_clus + 1)) << i;
    EXPECT_EQ(FILE_CLUSTER_OUT_OF_RANGE, accessors[i](0xFFFFFFFF)) << i;
    EXPECT_NE(std::string::npos, out.text().find("GET_DIR_ITEM(0 2049) total:2048 failed line:")) << i;
    EXPECT_NE(std::string::npos, out.text().find("!!!!!!!!!!!!\n")) << i;
    // The message prints the cluster as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_NE(std::string::npos, out.text().find("GET_DIR_ITEM(0 -1) total:2048")) << i;
  }
}

TEST_F(DirArea, UnreadableSectorGivesFourAndChangesNothing) {
  // Clusters 32 to 47 share sector 289, so this one bad sector makes the calls for 40, 41, 42 and
  // 43 fail.
  disk.fail_read(dir_item_sector(&pdp, 40));
  dir_item_t item = sample_item();
  uint32_t t = 0;
  EXPECT_EQ(FILE_NO_SECTOR, get_dir_item_info(&pdp, 40, &item));
  EXPECT_EQ(FILE_NO_SECTOR, get_dir_item_time(&pdp, 41, &t));
  EXPECT_EQ(FILE_NO_SECTOR, set_dir_item_info(&pdp, 42, &item, true));
  EXPECT_EQ(FILE_NO_SECTOR, set_dir_last_item(&pdp, 43, 1, 2, false));
  // The last setter ran without a flush, so only a sync could reveal a buffer wrongly left dirty
  // by a failed call.
  EXPECT_EQ(0, sync_disk(0));
  EXPECT_EQ(0, disk.writes_of(dir_item_sector(&pdp, 40)));
}

TEST_F(DirArea, EffectiveEndTime) {
  const uint32_t start = pack_time(24, 1, 2, 3, 4, 5);
  const uint32_t later = pack_time(24, 1, 2, 3, 9, 0);
  const uint32_t next_start = pack_time(24, 1, 2, 3, 10, 0);
  struct row {
    const char* name;
    uint32_t down;
    uint32_t end;
    int result;
    uint32_t time;
  };
  // An item whose end equals its start is reported as ending at time_add(start, 1), whether open
  // or closed. A link to a following item overrides the stored end: the linked row stores 3:09:00
  // but yields the next item's start, 3:10:00. The link obeys the same inclusive bound as a
  // cluster argument, so 2048 is followed and 2049 refused.
  const row rows[] = {
      {"growing, empty", L::DOWN_OPEN, start, 0, time_add(start, 1)},
      {"closed, empty", 0, start, 0, time_add(start, 1)},
      {"closed", 0, later, 0, later},
      {"growing", L::DOWN_OPEN, later, 0, later},
      {"linked", 600, later, 0, next_start},
      {"link at total_clus", 2048, later, 0, next_start},
      {"link above total_clus", 2049, later, FILE_CLUSTER_OUT_OF_RANGE, 0},
  };
  // The linked items are written straight to the disk image, before the loop's first buffer reset.
  // Clusters 600 and 2048 get the same 32 bytes, so both links must give the same time.
  uint8_t* next = raw_dir_item(disk, pdp, 600);
  put_u32(next, L::START_TIME, next_start);
  std::memcpy(raw_dir_item(disk, pdp, 2048), next, 32);
  for (const row& r : rows) {
    // Item 500 is rewritten behind the cache for each row; without this reset a cached sector
    // could still hold the previous row's values.
    init_buffers();
    uint8_t* raw = raw_dir_item(disk, pdp, 500);
    put_u32(raw, L::START_TIME, start);
    put_u32(raw, L::END_TIME, r.end);
    put_u32(raw, L::DOWN_CLUSTER_NO, r.down);
    uint32_t t = 0;
    print_capture out;
    EXPECT_EQ(r.result, get_dir_item_time1(&pdp, 500, &t)) << r.name;
    if (r.result == CORE_OK) {
      EXPECT_EQ(r.time, t) << r.name;
    }
  }
}

// Each setter changes exactly its fields; the sector is written at the
// flush, or at the next sync without one.
TEST_F(DirArea, SettersChangeOnlyTheirFields) {
  // call runs the setter with the given flush flag; expect makes the same change on a plain item,
  // which then serves as the reference.
  struct row {
    const char* name;
    std::function<int(bool)> call;
    std::function<void(dir_item_t*)> expect;
  };
  const row rows[] = {
      {"end time", [&](bool f) { return set_dir_item_end_time(&pdp, 77, 0xABCD, f); },
       [](dir_item_t* e) { e->end_time = 0xABCD; }},
      {"ud no", [&](bool f) { return set_dir_item_ud_no(&pdp, 77, 0x42, f); },
       [](dir_item_t* e) { e->up_cluster_no = 0x42; }},
      {"last item", [&](bool f) { return set_dir_last_item(&pdp, 77, 300, 0x5151, f); },
       [](dir_item_t* e) {
         // Closing a recording also clears the down link, so the sample's 0x99AABBCC must become 0
         // along with the new end time and length.
         e->end_time = 0x5151;
         e->end_length = 300;
         e->down_cluster_no = 0;
       }},
      {"first item", [&](bool f) { return set_dir_first_item(&pdp, 77, 12, 9, 0x6161, f); },
       [](dir_item_t* e) {
         e->end_time = 0x6161;
         e->end_length = 12;
         e->item_num = 9;
       }},
  };
  const uint64_t sector = dir_item_sector(&pdp, 77);
  for (const row& r : rows) {
    // With a flush the one write happens in the call and the sync adds none; without it the call
    // writes nothing and the sync does. The total is one either way.
    for (bool flush : {true, false}) {
      init_buffers();
      dir_item_t before = sample_item();
      dir_item_encode(&before, raw_dir_item(disk, pdp, 77));
      disk.clear_counters();
      ASSERT_EQ(0, r.call(flush)) << r.name;
      EXPECT_EQ(flush ? 1 : 0, disk.writes_of(sector)) << r.name;
      ASSERT_EQ(0, sync_disk(0));
      EXPECT_EQ(1, disk.writes_of(sector)) << r.name;
      dir_item_t expected = before;
      r.expect(&expected);
      uint8_t want[32];
      dir_item_encode(&expected, want);
      // All 32 bytes are compared, so a setter that disturbs a field outside its own set fails
      // here.
      EXPECT_EQ(0, std::memcmp(want, raw_dir_item(disk, pdp, 77), 32)) << r.name;
    }
  }
}

TEST_F(DirArea, DownLinkIsWrittenAtOnceOnlyAcrossSectors) {
  const uint64_t sector = dir_item_sector(&pdp, 15);
  // Items 15 and 16 lie in sectors 287 and 288. No later write to the next item's sector could
  // carry this link, so the flush has to write it now.
  ASSERT_EQ(0, set_dir_item_down_clus(&pdp, 15, 16, true));  // next item in the next sector
  EXPECT_EQ(1, disk.writes_of(sector));
  EXPECT_EQ(16u, get_u32(raw_dir_item(disk, pdp, 15), L::DOWN_CLUSTER_NO));

  disk.clear_counters();
  // Items 14 and 15 both lie in sector 287, so the flush request is held back and the link waits
  // in the cache.
  ASSERT_EQ(0, set_dir_item_down_clus(&pdp, 14, 15, true));  // same sector: the next write carries it
  EXPECT_EQ(0, disk.writes_of(sector));
  dir_item_t item = sample_item();
  // Writing item 15 sends the whole sector out, and item 14's pending link goes with it in a
  // single write.
  ASSERT_EQ(0, set_dir_item_info(&pdp, 15, &item, true));
  EXPECT_EQ(1, disk.writes_of(sector));
  EXPECT_EQ(15u, get_u32(raw_dir_item(disk, pdp, 14), L::DOWN_CLUSTER_NO));

  // Without a flush the link still reaches the disk at the next sync.
  disk.clear_counters();
  // Items 3 and 900 are in different sectors, which shows that crossing sectors alone does not
  // force a write: the flush flag must be set too.
  ASSERT_EQ(0, set_dir_item_down_clus(&pdp, 3, 900, false));
  EXPECT_EQ(0, disk.writes_of(dir_item_sector(&pdp, 3)));
  ASSERT_EQ(0, sync_disk(0));
  EXPECT_EQ(900u, get_u32(raw_dir_item(disk, pdp, 3), L::DOWN_CLUSTER_NO));
}

TEST_F(DirArea, FailedFlushReturnsTheWriteError) {
  // Clusters 33, 34 and 35 all lie in this sector, so one failing write serves the three setters.
  disk.fail_write(dir_item_sector(&pdp, 33));
  dir_item_t item = sample_item();
  print_capture out;
  EXPECT_EQ(VOL_WRITE_FAILED, set_dir_item_info(&pdp, 33, &item, true));
  EXPECT_EQ(VOL_WRITE_FAILED, set_dir_item_end_time(&pdp, 34, 5, true));
  // The target must lie in another sector, as 100 does; a link within the same sector would skip
  // the write and never meet the error.
  EXPECT_EQ(VOL_WRITE_FAILED, set_dir_item_down_clus(&pdp, 35, 100, true));
}

TEST_F(DirArea, MakeItemFillsEveryFieldAndCountsFiles) {
  set_repeat_counter(7);
  dir_item_t item;
  // The filler exposes any field make_dir_item leaves unset; only reserved is expected to keep it.
  std::memset(&item, 0xEE, sizeof item);
  make_dir_item(&item, 37, 2, 6, 3, L::TYPE_NEXT, 111, 222, 5, 44);
  EXPECT_EQ(L::TYPE_NEXT, item.item_type);
  // Channel 37 is 2*16+5, so 5 goes here; media 2 shifted by four is 0x20; type 6 is 1*4+2, so its
  // low part 2 shifted by six is 0x80. Together they make 0xA5.
  EXPECT_EQ(0x25 | 0x20 | 0x80, item.item_attr);  // channel 5, media 2, type bits 2
  EXPECT_EQ(0x02 | 0x04, item.item_attr2);        // channel bits 2, type bits 1
  EXPECT_EQ(37u, dir_item_channel(&item));
  EXPECT_EQ(2u, dir_item_media(&item));
  EXPECT_EQ(6u, dir_item_record_type(&item));
  EXPECT_EQ(5, item.item_num);
  EXPECT_EQ(g_fixed_now, item.start_time);
  EXPECT_EQ(g_fixed_now, item.end_time);
  EXPECT_EQ(L::DOWN_OPEN, item.down_cluster_no);
  EXPECT_EQ(0, item.end_length);
  EXPECT_EQ(44, item.head_length);
  EXPECT_EQ(111u, item.up_cluster_no);
  EXPECT_EQ(222u, item.first_cluster_no);
  EXPECT_EQ(3, item.img);
  EXPECT_EQ(7, item.repeat);
  EXPECT_EQ(0xEE, item.reserved);
  EXPECT_EQ(7, get_repeat_counter());  // item_num 5 leaves the counter alone

  // Only the stored widths survive.
  make_dir_item(&item, 0x7F, 7, 0x1FF, 0, L::TYPE_FIRST, 0, 0, 1, 0);
  EXPECT_EQ(63u, dir_item_channel(&item));
  EXPECT_EQ(3u, dir_item_media(&item));
  EXPECT_EQ(255u, dir_item_record_type(&item));
}

TEST_F(DirArea, RepeatCounterNumbersFilesAndWraps) {
  // An item takes the current counter, and item_num 0 then advances it. So a gets 254, mid gets
  // 255 without advancing, b also gets 255, and the 8-bit counter wraps so that c gets 0 and
  // leaves 1.
  set_repeat_counter(254);
  dir_item_t a, mid, b, c;
  make_dir_item(&a, 1, 2, 0, 0, L::TYPE_FIRST, 0, 10, 0, 0);
  make_dir_item(&mid, 1, 2, 0, 0, L::TYPE_NEXT, 10, 10, 5, 0);
  make_dir_item(&b, 1, 2, 0, 0, L::TYPE_FIRST, 0, 20, 0, 0);
  make_dir_item(&c, 1, 2, 0, 0, L::TYPE_FIRST, 0, 30, 0, 0);
  EXPECT_EQ(254, a.repeat);
  EXPECT_EQ(255, mid.repeat);
  EXPECT_EQ(255, b.repeat);
  EXPECT_EQ(0, c.repeat);
  EXPECT_EQ(1, get_repeat_counter());
  // The counter outlives the fixture, so it is put back for later tests.
  set_repeat_counter(0);
}

TEST_F(DirArea, InitZeroesBothCopiesAndReservesTheFirstClusters) {
  const uint64_t first = 1000, second = 2000;
  // 20 sectors hold 320 items. Reserving 20 clusters fills the first sector's 16 items and 4 of
  // the second, so the reserved run has to cross a sector border.
  const uint32_t dir_size = 20, rev_clus = 20;
  for (uint64_t s = 0; s < dir_size; ++s) {
    std::memset(disk.sector(first + s), 0x5A, SECTOR_BYTES);
    std::memset(disk.sector(second + s), 0x5A, SECTOR_BYTES);
  }
  // A guard sector just past the first copy, which must keep its pattern.
  std::memset(disk.sector(first + dir_size), 0x5A, SECTOR_BYTES);
  // A stale cached copy of an area sector must not come back.
  buffer_head* bh = read_block(0, first);
  release_block(bh);

  ASSERT_EQ(0, init_dir_area(0, first, second, rev_clus, dir_size));
  // Anything init_dir_area left in the cache has to reach the disk before the raw bytes are
  // checked.
  ASSERT_EQ(0, sync_disk(0));
  for (uint64_t base : {first, second}) {
    for (uint64_t s = 0; s < dir_size; ++s) {
      const uint8_t* sec = disk.sector(base + s);
      for (int i = 0; i < SECTOR_BYTES; ++i) {
        uint64_t clus = s * 16 + i / 32;
        // Only the type byte, the first of each 32, is non-zero in a reserved item. In sector 1,
        // byte 96 belongs to cluster 19 and is reserved, while byte 128 belongs to cluster 20 and
        // is zero.
        uint8_t want = (i % 32 == 0 && clus < rev_clus) ? L::TYPE_RESERVED : 0;
        ASSERT_EQ(want, sec[i]) << "copy " << base << " sector " << s << " byte " << i;
      }
    }
  }
  EXPECT_EQ(0x5A, disk.byte_at(first + dir_size, 0));  // the area ends where it should
}

TEST_F(DirArea, InitSkipsAMissingCopyAndStopsOnAnUnreadableSector) {
  // A second start of 0 means there is no second copy; taking it literally would overwrite the
  // disk from sector 0, which the next check rules out.
  ASSERT_EQ(0, init_dir_area(0, 1000, 0, 3, 4));
  EXPECT_EQ(0, disk.writes_of(0));
  init_buffers();
  // The bad sector is the second of the area, so the first one succeeds and the error has to come
  // out of the middle of the run. The 40 reserved clusters reach into the third sector.
  disk.fail_read(3001);
  EXPECT_EQ(FILE_NO_SECTOR, init_dir_area(0, 3000, 0, 40, 4));
}

}  // namespace
