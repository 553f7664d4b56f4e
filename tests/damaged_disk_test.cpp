// Damaged disks: each case is the smallest image that showed a fault (a read
// outside a buffer, a loop without end), with the clear failure it must give
// and the sound result the undamaged part still gives.
#include <gtest/gtest.h>

#include <vector>

#include "adapt_disk.h"
#include "file/dir.h"
#include "qv.h"
#include "volume/fstime.h"
#include "zizo_volume.h"

namespace {

uint32_t at(unsigned h, unsigned m) { return pack_time(12, 3, 14, h, m, 0); }

// A recording of three clusters of 64 sectors (one stream buffer each), one
// header sector.
struct three_clusters : ::testing::Test {
  adapt_disk disk;
  adapt_recording rec{.first_cluster = 0, .clusters = 3, .start_time = at(8, 0), .head_length = 1};
  std::string path;
  void SetUp() override {
    rec.first_cluster = disk.cluster(0);
    disk.add(rec);
    char text[96];
    std::snprintf(text, sizeof text, "/mnt/idea0/2012-03-14/001/08.00.00-08.03.00[R][@%x][0].dav",
                  rec.first_cluster);
    path = text;
  }
  // Overwrites item_num in the directory item of the recording's i-th cluster.
  void renumber(uint32_t i, uint16_t item_num) {
    dir_item_t item{};
    dir_item_decode(disk_item(rec.first_cluster + i), &item);
    item.item_num = item_num;
    write_dir_item(disk.disk(), disk.header(), rec.first_cluster + i, item);
  }
  const uint8_t* disk_item(uint32_t clus) {
    const pdp_t& h = disk.header();
    return disk.disk().sector(h.start_sector + h.dir_off + clus / 16) + 32 * (clus % 16);
  }
};

TEST_F(three_clusters, ItemNumbersOutOfStepFailTheBufferedReadThere) {
  renumber(2, 0xFC00);  // the last cluster claims to be far down the file
  disk.mount();
  file_rec* f = qv_fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> whole = disk.stream_of(rec);
  std::vector<uint8_t> buf(512);
  // Inside the first cluster the stream reads as it should.
  ASSERT_EQ(qv_fread(buf.data(), 1, 512, f), 512u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), whole.begin()));
  // In the renumbered cluster the buffer would lie elsewhere: nothing is read.
  ASSERT_EQ(qv_fseek(f, static_cast<long>(whole.size() - 100), 0), ADAPT_OK);
  EXPECT_EQ(qv_fread(buf.data(), 1, 100, f), 0u);
  qv_fclose(f);
}
}  // namespace
