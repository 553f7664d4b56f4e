// The writer: new clusters, linking, first-item totals, the write head,
// bad clusters and finishing a file, on small disks formatted by the core.
#include <gtest/gtest.h>

#include <cstring>

#include "disk_io_double.h"
#include "file/dir_item_layout.h"
#include "file/file_read.h"
#include "file/file_rec.h"
#include "file/file_write.h"
#include "file/index.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "writer_fixture.h"

namespace {

// The size gives 100000 / 64 = 1562 whole clusters at most; the count of 1558 is smaller because
// the format keeps some sectors for itself.
constexpr uint64_t PART_SECTORS = 100000;  // 1558 clusters of 64, 31 reserved
constexpr uint32_t K = 64;
const uint32_t T0 = pack_time(24, 3, 14, 8, 0, 0);

// Members are built in declaration order, which matters here: the fixed clock exists before the
// disk is formatted, and p and disk refer into fd. Each test gets a freshly formatted disk with
// the clock at T0.
class writer : public ::testing::Test {
 protected:
  fixed_clock clock{T0};
  formatted_disk fd{{PART_SECTORS}, K};
  pdp_t* p = fd.part(0);
  sparse_disk& disk = fd.disk();

  // Sectors of a cluster as they are on the disk.
  std::vector<uint8_t> on_disk(uint32_t clus, uint32_t offset, uint32_t count) {
    // The sync comes before the sectors are fetched, so callers compare what reached the disk and
    // not what they passed to the writer.
    sync_disk(0);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* s = disk.sector(fd.data_sector(0, clus, offset + i));
      bytes.insert(bytes.end(), s, s + 512);
    }
    return bytes;
  }
  // Both arguments count sectors of 512 bytes: part_of(v, 64, 1) is bytes 32768 up to 33280. The
  // range must lie inside v, as nothing checks it.
  static std::vector<uint8_t> part_of(const std::vector<uint8_t>& v, uint32_t first_sector, uint32_t count) {
    return {v.begin() + first_sector * 512, v.begin() + (first_sector + count) * 512};
  }
};

TEST_F(writer, FirstSectorTakesTheFirstRecordingCluster) {
  ASSERT_EQ(fd.format_result(), 0);
  // The 2048 bytes given here are expected back as head_length 4, so the item counts the head in
  // sectors.
  file_rec* f = open_for_writing(p, 5, 4 * 512);
  auto data = pattern_sectors(1, 1);
  ASSERT_EQ(qv_file_write(f, data.data(), 1), QV_OK);
  sync_disk(0);
  const uint32_t c = p->rev_clus;
  EXPECT_EQ(f->first_cluster, c);
  EXPECT_EQ(p->current_cluster, c);
  EXPECT_EQ(p->status, 0u);
  dir_item_t item = disk_dir_item(disk, p, c);
  EXPECT_EQ(item.item_type, dir_item_layout::TYPE_FIRST);
  EXPECT_EQ(item.head_length, 4);
  EXPECT_EQ(item.first_cluster_no, c);
  // An item keeps this marker for as long as its file has no next cluster and is not finished;
  // closing replaces it with 0.
  EXPECT_EQ(item.down_cluster_no, dir_item_layout::DOWN_OPEN);
  EXPECT_EQ(dir_item_channel(&item), 5u);
  EXPECT_EQ(item.start_time, T0);
  // The index byte and the first item's totals are in the cache, not flushed.
  uint8_t b = 0;
  ASSERT_EQ(get_index_item_info(p, c, &b), 0);
  // The top two bits hold the state and the low bits the channel: 0x85 is state 2, a first
  // cluster, of channel 5.
  EXPECT_EQ(b, 0x80 | 5);
  ASSERT_EQ(get_dir_item_info(p, c, &item), 0);
  EXPECT_EQ(item.end_length, 1);
  // Items are numbered from 0, so a file of one cluster has 0 as the number of its last item.
  EXPECT_EQ(item.item_num, 0);
  EXPECT_EQ(on_disk(c, 0, 1), data);
}

TEST_F(writer, WriteCrossingAClusterLinksTheNextCluster) {
  file_rec* f = open_for_writing(p, 2);
  // 65 sectors are the smallest write that needs a second cluster: 64 fill the first and one goes
  // into the next.
  auto data = pattern_sectors(K + 1, 2);
  clock.advance(3);
  ASSERT_EQ(qv_file_write(f, data.data(), K + 1), QV_OK);
  // No other channel writes here, so the next cluster taken is the adjacent one.
  const uint32_t first = p->rev_clus, second = first + 1;
  dir_item_t a{}, b{};
  ASSERT_EQ(get_dir_item_info(p, first, &a), 0);
  ASSERT_EQ(get_dir_item_info(p, second, &b), 0);
  EXPECT_EQ(a.down_cluster_no, second);
  EXPECT_EQ(a.item_num, 1);    // totals: last cluster is item 1 ...
  EXPECT_EQ(a.end_length, 1);  // ... holding one sector
  EXPECT_EQ(b.item_type, dir_item_layout::TYPE_NEXT);
  EXPECT_EQ(b.item_num, 1);
  EXPECT_EQ(b.up_cluster_no, first);
  EXPECT_EQ(b.first_cluster_no, first);
  uint8_t ib = 0;
  ASSERT_EQ(get_index_item_info(p, second, &ib), 0);
  EXPECT_EQ(ib, 2);  // state 0, channel 2
  EXPECT_EQ(on_disk(first, 0, K), part_of(data, 0, K));
  EXPECT_EQ(on_disk(second, 0, 1), part_of(data, K, 1));
  EXPECT_EQ(p->current_cluster, second);
}

// A full cluster does not take its successor at once. The offset rests at 64, one past the last
// sector, and the next sector written moves the head.
TEST_F(writer, AWriteThatFillsAClusterStaysInIt) {
  file_rec* f = open_for_writing(p, 0);
  auto data = pattern_sectors(K, 3);
  ASSERT_EQ(qv_file_write(f, data.data(), K), QV_OK);
  EXPECT_EQ(p->current_cluster, p->rev_clus);
  EXPECT_EQ(f->cur_offset, K);
  ASSERT_EQ(qv_file_write(f, data.data(), 1), QV_OK);
  EXPECT_EQ(p->current_cluster, p->rev_clus + 1);
  EXPECT_EQ(f->end_item_num, 1u);
  EXPECT_EQ(f->end_offset, 1u);
}

TEST_F(writer, OneWriteSpanningSeveralClustersTakesANewClusterForEach) {
  file_rec* f = open_for_writing(p, 1);
  auto data = pattern_sectors(5 * K + 3, 14);
  // 5 * 64 + 3 = 323 sectors fill clusters 0 to 4 and leave three in the sixth, whose item number
  // is 5.
  ASSERT_EQ(qv_file_write(f, data.data(), 5 * K + 3), QV_OK);
  EXPECT_EQ(f->end_item_num, 5u);
  EXPECT_EQ(f->end_offset, 3u);
  EXPECT_EQ(p->current_cluster, p->rev_clus + 5);
  for (uint32_t i = 0; i <= 5; ++i) {
    dir_item_t item{};
    ASSERT_EQ(get_dir_item_info(p, p->rev_clus + i, &item), 0);
    // The first item carries the file's total, here 5, in the field where the later items carry
    // their own number.
    EXPECT_EQ(item.item_num, i == 0 ? 5 : i);
    EXPECT_EQ(on_disk(p->rev_clus + i, 0, i < 5 ? K : 3), part_of(data, i * K, i < 5 ? K : 3));
  }
}

TEST_F(writer, FinishingClosesTheLastItemAndCopiesTheTotals) {
  file_rec* f = open_for_writing(p, 1);
  // 138 sectors put 10 into the third cluster; the two written later bring its end_length to 12.
  auto data = pattern_sectors(2 * K + 10, 4);
  ASSERT_EQ(qv_file_write(f, data.data(), 2 * K + 10), QV_OK);
  clock.advance(42);
  ASSERT_EQ(qv_file_write(f, data.data(), 2), QV_OK);
  ASSERT_EQ(qv_file_close(f), QV_OK);
  // The items are read from the disk below, so the close has to be followed by a sync.
  sync_disk(0);
  const uint32_t first = p->rev_clus, last = first + 2;
  dir_item_t a = disk_dir_item(disk, p, first);
  dir_item_t z = disk_dir_item(disk, p, last);
  EXPECT_EQ(z.down_cluster_no, 0u);
  EXPECT_EQ(z.end_length, 12);
  EXPECT_EQ(z.end_time, time_add(T0, 42));
  EXPECT_EQ(a.item_num, 2);
  EXPECT_EQ(a.end_length, 12);
  EXPECT_EQ(a.end_time, time_add(T0, 42));
  EXPECT_EQ(a.start_time, T0);
}

// The two files take clusters in turn, f1 the first, third and fifth. Reading f1 back therefore
// has to skip the clusters of f2, and a reader that simply went on to the adjacent cluster would
// return d2's bytes.
TEST_F(writer, InterleavedChannelsReadBackByteForByte) {
  file_rec* f1 = open_for_writing(p, 0);
  file_rec* f2 = open_for_writing(p, 1);
  auto d1 = pattern_sectors(3 * K, 5), d2 = pattern_sectors(3 * K, 6);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(qv_file_write(f1, d1.data() + i * K * 512, K), QV_OK);
    ASSERT_EQ(qv_file_write(f2, d2.data() + i * K * 512, K), QV_OK);
    clock.advance(1);
  }
  // The start is saved while the handle is still open, because the read below needs it after the
  // close.
  const uint32_t first1 = f1->first_cluster;
  ASSERT_EQ(qv_file_close(f1), QV_OK);
  ASSERT_EQ(qv_file_close(f2), QV_OK);
  file_rec* r = alloc_file_rec();
  r->mode = FILE_MODE_READ;
  ASSERT_EQ(qv_file_goto_clus(r, 0, 0, first1), QV_OK);
  std::vector<uint8_t> back(3 * K * 512);
  ASSERT_EQ(qv_file_read(r, back.data(), 3 * K), QV_OK);
  EXPECT_EQ(back, d1);
  qv_file_close(r);
}

TEST_F(writer, RewritingInsideAFileFollowsTheIndexNotTheLinks) {
  file_rec* f = open_for_writing(p, 3);
  file_rec* other = open_for_writing(p, 4);
  auto d = pattern_sectors(K, 7);
  ASSERT_EQ(qv_file_write(f, d.data(), K), QV_OK);      // rev_clus
  ASSERT_EQ(qv_file_write(other, d.data(), 1), QV_OK);  // rev_clus + 1
  ASSERT_EQ(qv_file_write(f, d.data(), K), QV_OK);      // rev_clus + 2
  // This one sector opens the file's third cluster, so the head stands beyond the two clusters
  // that are rewritten below.
  ASSERT_EQ(qv_file_write(f, d.data(), 1), QV_OK);      // rev_clus + 3
  const uint32_t first = p->rev_clus, second = first + 2, head = p->current_cluster;
  // Break the link; the index still leads to the file's second cluster.
  ASSERT_EQ(set_dir_item_down_clus(p, first, first + 1, false), 0);
  // The handle goes back to the file's first cluster. The 65 sectors written next cover that
  // cluster and the first sector of the second.
  ASSERT_EQ(get_file_cur_clus(f, first), 0);
  auto fresh = pattern_sectors(K + 1, 8);
  ASSERT_EQ(qv_file_write(f, fresh.data(), K + 1), QV_OK);
  EXPECT_EQ(f->cur_cluster, second);
  EXPECT_EQ(p->current_cluster, head);  // no new cluster taken
  EXPECT_EQ(on_disk(second, 0, 1), part_of(fresh, K, 1));
  // The altered link points at the cluster of channel 4; following it would have overwritten the
  // other file's data.
  EXPECT_NE(on_disk(first + 1, 0, 1), part_of(fresh, K, 1));
}

TEST_F(writer, AFailingSectorWriteMarksTheClusterBad) {
  file_rec* f = open_for_writing(p, 6);
  auto d = pattern_sectors(4, 9);
  ASSERT_EQ(qv_file_write(f, d.data(), 1), QV_OK);
  const uint32_t c = f->cur_cluster;
  disk_io_double io;
  // Sector 1 is where the next write starts, since the first write left the offset at 1.
  io.fail_write(0, fd.data_sector(0, c, 1));
  print_capture out;
  EXPECT_EQ(qv_file_write(f, d.data(), 2), qv_code(FILE_WRITE_FAILED));
  EXPECT_TRUE(out.contains("set bad clus : dev 0, clus " + std::to_string(c)));
  uint8_t b = 0;
  ASSERT_EQ(get_index_item_info(p, c, &b), 0);
  // 0xC6 is state 3, a bad cluster, with the channel number 6 kept in the low bits.
  EXPECT_EQ(b, 0xC0 | 6);
  EXPECT_EQ(p->e_clus, 1);
  EXPECT_EQ(f->cur_offset, 1u);  // the handle stays where it was
  io.heal();
  // The failure does not spoil the handle: once the disk accepts writes, the same call succeeds
  // without reopening.
  EXPECT_EQ(qv_file_write(f, d.data(), 2), QV_OK);
}

TEST_F(writer, RefusalsAndBadHandles) {
  print_capture out;
  auto d = pattern_sectors(1, 10);
  EXPECT_EQ(qv_file_write(nullptr, d.data(), 1), qv_code(FILE_BAD_HANDLE));
  EXPECT_TRUE(out.contains("INVALID HANDLE: src/file,"));

  file_rec* reader = alloc_file_rec();
  reader->mode = FILE_MODE_READ;
  // With a partition set, the handle differs from the null case above: it is refused with its own
  // message, though with the same code.
  reader->pdp = p;
  out.clear();
  EXPECT_EQ(qv_file_write(reader, d.data(), 1), qv_code(FILE_BAD_HANDLE));
  EXPECT_TRUE(out.contains("Invalid file write handle"));
  EXPECT_TRUE(out.contains(", flag 2!!!!!"));

  file_rec* f = open_for_writing(p, 0);
  out.clear();
  EXPECT_EQ(qv_file_write(f, d.data(), 0), QV_OK);
  EXPECT_TRUE(out.contains("qv_file_write sec_num == 0\n"));
  EXPECT_EQ(f->first_cluster, 0u);  // nothing written, no cluster taken

  // The writer looks up the working partition by type when it needs a cluster. f still needs its
  // first one, because the empty write took none, so the lookup fails here.
  g_work_driver[p->type] = nullptr;
  EXPECT_EQ(qv_file_write(f, d.data(), 1), qv_code(FILE_NOT_WORK_DRIVER));
  EXPECT_TRUE(out.contains("Error 5 : set_new_clus(handle)\n"));
}

// The limit is on the gap since the last write, not on the file's length. A gap of exactly 7200
// passes and restarts the count; 7201 after that is refused.
TEST_F(writer, AFrameLongAfterTheLastWriteIsRefused) {
  file_rec* f = open_for_writing(p, 0);
  auto d = pattern_sectors(1, 11);
  ASSERT_EQ(qv_file_write(f, d.data(), 1), QV_OK);
  clock.advance(7200);
  EXPECT_EQ(qv_file_write(f, d.data(), 1), QV_OK);
  clock.advance(7201);
  EXPECT_EQ(qv_file_write(f, d.data(), 1), qv_code(FILE_WRITE_FAILED));
}

TEST(writer_full, AdapterModeReportsDiskOver) {
  fixed_clock clock(T0);
  formatted_disk fd({PART_SECTORS}, K, true);
  pdp_t* p = fd.part(0);
  file_rec* f = open_for_writing(p, 0);
  auto d = pattern_sectors(K + 1, 12);
  print_capture out;
  int r = 0;
  // The first write of 65 sectors ends one sector into the second cluster. Each later write of 64
  // fills the remaining 63 and puts one into a new cluster, so every successful pass takes one
  // more cluster until the disk runs out.
  for (uint32_t i = 0; i < p->total_clus && r == 0; ++i) r = qv_file_write(f, d.data(), K + (i == 0));
  EXPECT_EQ(r, qv_code(SCAN_NOT_FOUND));
  EXPECT_TRUE(out.contains("DISK OVER\n"));
  // The head stays on the last cluster and does not wrap.
  EXPECT_EQ(p->current_cluster, p->total_clus - 1);
}

TEST(writer_full, ASinglePartitionWrapsAndANewFileStartsAtTheFirstRecordingCluster) {
  fixed_clock clock(T0);
  formatted_disk fd({PART_SECTORS}, K);
  pdp_t* p = fd.part(0);
  file_rec* f = open_for_writing(p, 0);
  auto d = pattern_sectors(K + 1, 13);
  int r = 0;
  for (uint32_t i = 0; i <= p->total_clus && r == 0; ++i) {
    // The small step keeps each gap far below the 7200 limit, so the loop ends because of the wrap
    // and not because of a late frame.
    clock.advance(1);
    r = qv_file_write(f, d.data(), K + (i == 0));
  }
  EXPECT_EQ(r, qv_code(FILE_NOT_WORK_DRIVER));  // the open file lies beyond the wrapped head
  EXPECT_EQ(p->cycle, 1);
  // The head is parked one before the first recording cluster, so that advancing it by one gives
  // rev_clus to the next file.
  EXPECT_EQ(p->current_cluster, p->rev_clus - 1);
  qv_file_close(f);
  file_rec* g = open_for_writing(p, 1);
  ASSERT_EQ(qv_file_write(g, d.data(), 1), QV_OK);
  EXPECT_EQ(g->first_cluster, p->rev_clus);
  EXPECT_NE(p->start_cluster2, 0u);
}

}  // namespace
