// The user-data ring: appending, wrapping, expiry, the mount-time repair,
// the per-file entry point and the card number line.
#include <gtest/gtest.h>

#include "common/le.h"
#include "file/dir.h"
#include "file/file_rec.h"
#include "file/file_write.h"
#include "file/ud_item_layout.h"
#include "file/userdata.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "qv_host.h"
#include "volume/pdp.h"
#include "writer_fixture.h"

namespace {

namespace ud = ud_item_layout;
// Exercises a ring of 16-byte items, kept 32 to a sector, on freshly formatted test disks. Most
// tests set the partition's first and last item, cycle and current cluster by hand, call one ring
// function, then check the fields, the slots and the printed text. The helpers reach the slots
// through the block cache, without the functions under test. ud_first_item is the oldest item and
// ud_last_item the next slot to fill, so equal values mean an empty ring. The later tests go
// through an open file, where the first write stores the item, and through partitions too small
// for the ring.
constexpr uint64_t GIB_SECTORS = 2097152;  // large enough for the whole ring
constexpr uint32_t K = 4096;
const uint32_t T0 = pack_time(24, 5, 1, 12, 0, 0);
// Each byte differs from its neighbours, so a wrong order shows. Byte 11 is a filler that must not
// survive, since the ring puts its cycle there.
const uint8_t CARD[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 0x77};

// Slot 70 lies in the ring's third sector (70 / 32 = 2), at byte 96 (70 % 32 = 6, times 16).
uint64_t slot_sector(const pdp_t* p, uint32_t k) { return p->start_sector + p->ud_off + k / 32; }

// Changes only the cycle and the first cluster; the slot's other bytes stay. A failed ASSERT here
// leaves this helper, not the calling test.
void put_item(pdp_t* p, uint32_t k, uint8_t cycle, uint32_t first_cluster) {
  buffer_head* bh = read_block(p->dev, slot_sector(p, k));
  ASSERT_NE(bh, nullptr);
  put_u8(bh->data, (k % 32) * 16 + ud::CYCLE, cycle);
  put_u32(bh->data, (k % 32) * 16 + ud::FIRST_CLUSTER, first_cluster);
  // The buffer has to be marked as changed before it is released.
  bh->dirt = 1;
  release_block(bh);
}

uint32_t item_cluster(pdp_t* p, uint32_t k) {
  buffer_head* bh = read_block(p->dev, slot_sector(p, k));
  // Copied out first, because the buffer must not be used after its release.
  uint32_t v = get_u32(bh->data, (k % 32) * 16 + ud::FIRST_CLUSTER);
  release_block(bh);
  return v;
}

uint8_t item_byte(pdp_t* p, uint32_t k, int offset) {
  buffer_head* bh = read_block(p->dev, slot_sector(p, k));
  uint8_t v = bh->data[(k % 32) * 16 + offset];
  release_block(bh);
  return v;
}

// The order of the members counts: the clock is fixed before the disk is formatted, and p points
// to a partition of that disk.
class user_data : public ::testing::Test {
 protected:
  fixed_clock clock{T0};
  formatted_disk fd{{GIB_SECTORS}, K};
  pdp_t* p = fd.part(0);
};

TEST(card_number, LineShowsByteTenThenTheCardMostSignificantFirst) {
  print_capture out;
  print_card_no(CARD);
  // The leading 03 is byte 10, then come bytes 9 down to 0; byte 11 is not printed.
  EXPECT_EQ(out.text(), "CardNO: 03 0a090807060504030201\n");
}

TEST_F(user_data, AppendStoresTheItemAndAdvances) {
  // A fresh ring starts at slot 1 with nothing in it.
  ASSERT_EQ(p->ud_first_item, 1u);
  ASSERT_EQ(p->ud_last_item, 1u);
  // The cycle stored with an item depends on this head: cluster 30 lies below 40 and gets cycle 2,
  // cluster 50 lies above it and gets 1.
  p->current_cluster = 40;
  p->cycle = 2;
  uint32_t no = 0;
  print_capture out;
  ASSERT_EQ(ud_add_item(p, 30, CARD, &no), 0);
  EXPECT_EQ(no, 1u);
  EXPECT_TRUE(out.contains("ud_add_item() ud_first_item:1, ud_last_item:1, offset:1\n"));
  EXPECT_EQ(p->ud_last_item, 2u);
  EXPECT_EQ(item_cluster(p, 1), 30u);
  EXPECT_EQ(item_byte(p, 1, 10), 3);
  EXPECT_EQ(item_byte(p, 1, ud::CYCLE), 2);  // byte 11 of the caller's data is replaced
  ASSERT_EQ(ud_add_item(p, 50, CARD, &no), 0);
  EXPECT_EQ(item_byte(p, 2, ud::CYCLE), 1);  // above the head: previous cycle
}

TEST_F(user_data, TheRingWrapsToSlotOne) {
  // The highest slot is ud_item_total - 1; with both pointers there the ring is empty and one
  // append away from wrapping.
  p->ud_last_item = p->ud_item_total - 1;
  p->ud_first_item = p->ud_item_total - 1;
  uint32_t no = 0;
  ASSERT_EQ(ud_add_item(p, 100, CARD, &no), 0);
  EXPECT_EQ(no, p->ud_item_total - 1);
  EXPECT_EQ(p->ud_last_item, 1u);
  ASSERT_EQ(ud_add_item(p, 101, CARD, &no), 0);
  EXPECT_EQ(no, 1u);
  EXPECT_EQ(item_cluster(p, 0), 0u);  // slot 0 is never written
}

struct expiry_case {
  uint8_t partition_cycle;
  uint8_t item_cycle;
  uint32_t item_cluster;
  bool expires;
};

// An item expires when it is two cycles old, or one cycle old with its cluster below the head.
TEST_F(user_data, ExpiryTakesItemsTheWriterHasPassed) {
  const expiry_case cases[] = {
      {0, 0, 10, false},   // not wrapped yet: nothing expires
      {3, 1, 900, true},   // two cycles old
      {3, 2, 10, true},    // previous cycle, already overwritten (below the head at 40)
      {3, 2, 900, false},  // previous cycle, still ahead of the head
      {3, 3, 10, false},   // this cycle
  };
  for (const expiry_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cycle " << int(c.partition_cycle) << " item " << int(c.item_cycle)
                                    << " at " << c.item_cluster);
    put_item(p, 5, c.item_cycle, c.item_cluster);
    // It carries the current cycle, so expiry must stop here; the first item can move from 5 to 6
    // but no further.
    put_item(p, 6, c.partition_cycle, 20);  // a live item behind it
    p->ud_first_item = 5;
    p->ud_last_item = 7;
    p->cycle = c.partition_cycle;
    p->current_cluster = 40;
    print_capture out;
    EXPECT_EQ(ud_expire(p), 0);
    EXPECT_EQ(p->ud_first_item, c.expires ? 6u : 5u);
    // Expiry also clears the cluster in the slot, which marks it as empty.
    EXPECT_EQ(item_cluster(p, 5), c.expires ? 0u : c.item_cluster);
    EXPECT_EQ(out.contains("del ud fir_clus=" + std::to_string(c.item_cluster) + "\n"), c.expires);
  }
}

TEST_F(user_data, RestoreSkipsEmptyItemsAtTheFront) {
  // Slots 2 and 3 are still empty from the format, so the first item must move from 2 to 4.
  put_item(p, 4, 0, 77);
  p->ud_first_item = 2;
  p->ud_last_item = 6;
  print_capture out;
  EXPECT_EQ(restore_ud_area(p), 0);
  EXPECT_EQ(out.text(), "restore_ud_area add 6-->4\n");
  EXPECT_EQ(p->ud_first_item, 4u);
  // Only the front is repaired: slot 5 is empty too, yet the end stays at 6.
  EXPECT_EQ(p->ud_last_item, 6u);
}

TEST_F(user_data, RestoreAtTheLastSlotEndsOnAnEmptyRing) {
  // The repair turns the last slot into 0, which the ring's walk never
  // reaches: it must stop rather than go round for ever.
  p->ud_first_item = p->ud_item_total - 1;
  p->ud_last_item = p->ud_item_total - 1;
  EXPECT_EQ(restore_ud_area(p), 0);
  EXPECT_EQ(p->ud_last_item, 0u);
  EXPECT_EQ(p->ud_first_item, 0u);
  // At cycle 0 nothing expires, so a later cycle is set to make ud_expire deal with both pointers
  // at 0.
  p->cycle = 2;
  EXPECT_EQ(ud_expire(p), 0);
}

TEST_F(user_data, PointersOutOfRangeAreLeftAlone) {
  p->ud_last_item = p->ud_item_total + 5;
  uint32_t no = 0;
  print_capture out;
  EXPECT_EQ(restore_ud_area(p), UD_AREA_UNUSABLE);
  EXPECT_EQ(ud_add_item(p, 10, CARD, &no), UD_AREA_UNUSABLE);
  // The bad pointer is reported but not changed, neither by the repair nor by the append.
  EXPECT_EQ(p->ud_last_item, p->ud_item_total + 5);
  EXPECT_TRUE(out.contains("user-data ring out of range"));
}

TEST_F(user_data, DataGivenBeforeTheFirstClusterIsStoredWithIt) {
  file_rec* f = open_for_writing(p, 2, 1024, 3);
  print_capture out;
  // The file has no cluster yet, so the data is held in its record and marked pending instead of
  // going to the ring.
  ASSERT_EQ(_set_file_ud(f, CARD), 0);
  EXPECT_EQ(out.text(),
            "_set_file_ud() the following user data not write to file first_cluster 0\n"
            "CardNO: 03 0a090807060504030201\n");
  EXPECT_EQ(f->ud_pending, 1);
  auto d = pattern_sectors(1, 1);
  ASSERT_EQ(qv_file_write(f, d.data(), 1), QV_OK);
  EXPECT_EQ(f->ud_pending, 0);
  EXPECT_EQ(f->ud_done, 1);
  // The write gave the file its first cluster, and that number is what the item stores.
  EXPECT_EQ(item_cluster(p, 1), f->first_cluster);
  dir_item_t first{};
  ASSERT_EQ(get_dir_item_info(p, f->first_cluster, &first), 0);
  // The file's first directory entry holds the item's number in the ring, here slot 1.
  EXPECT_EQ(first.up_cluster_no, 1u);
  // A further call appends another item; the directory keeps the first number.
  ASSERT_EQ(_set_file_ud(f, CARD), 0);
  EXPECT_EQ(item_cluster(p, 2), f->first_cluster);
  ASSERT_EQ(get_dir_item_info(p, f->first_cluster, &first), 0);
  EXPECT_EQ(first.up_cluster_no, 1u);
  EXPECT_EQ(_set_file_ud(nullptr, CARD), FILE_BAD_HANDLE);
}

TEST(small_partition, UserDataIsRefusedAndTheRecordingStillWritten) {
  fixed_clock clock(T0);
  formatted_disk fd({100000}, 64);  // reserved clusters: 1984 sectors, the ring needs 16384
  pdp_t* p = fd.part(0);
  file_rec* f = open_for_writing(p, 0);
  // This succeeds because the data is only held for now; the ring refuses it at the first write.
  ASSERT_EQ(_set_file_ud(f, CARD), 0);
  print_capture out;
  auto d = pattern_sectors(1, 2);
  ASSERT_EQ(qv_file_write(f, d.data(), 1), QV_OK);
  EXPECT_TRUE(out.contains("reaches past the reserved clusters"));
  EXPECT_EQ(p->ud_last_item, 1u);
  // The next line reads the entry from the disk itself, so the cached blocks must be written out
  // first.
  sync_disk(0);
  dir_item_t first = disk_dir_item(fd.disk(), p, f->first_cluster);
  // With no item stored, the entry keeps 0, which is no valid slot number.
  EXPECT_EQ(first.up_cluster_no, 0u);
  EXPECT_EQ(first.end_length, 1);
  EXPECT_EQ(qv_file_close(f), QV_OK);
}

TEST(small_partition, FormatZeroesTheRingOnlyInsideTheReservedClusters) {
  formatted_disk fd({100000}, 64);
  pdp_t* p = fd.part(0);
  // First sector after the reserved clusters. One marker goes there and one in the sector before
  // it, to show exactly where the zeroing stops.
  const uint64_t first_data = p->start_sector + p->data_off + uint64_t(p->rev_clus) * 64;
  fd.disk().sector(first_data)[0] = 0xAA;
  fd.disk().sector(first_data - 1)[0] = 0xAA;
  print_capture out;
  // The disk was already formatted once when it was made; this second format is the one that meets
  // the markers.
  ASSERT_EQ(qv_format_driver(0, 0, 64), QV_OK);
  EXPECT_EQ(fd.disk().sector(first_data)[0], 0xAA);
  EXPECT_EQ(fd.disk().sector(first_data - 1)[0], 0);
  EXPECT_TRUE(out.contains("init_ud_area: user-data area cut to 1984 sectors"));
}

}  // namespace
