// The sector cache and raw transfers, on two small image files reached
// through the disk library, with a double on the disk I/O table that
// counts transfers and fails chosen sectors.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "disk_image.h"
#include "disk_io_double.h"
#include "drive_env.h"
#include "print_capture.h"
#include "temp_dir.h"
#include "volume/cache.h"
#include "volume/pdp.h"

namespace {
constexpr uint64_t DISK_SECTORS = 2048;

// Sector n of disk d carries the word d * 0x10000 + n at byte 0.
uint32_t marker(unsigned disk, uint64_t n) { return disk * 0x10000u + static_cast<uint32_t>(n); }

// Each test starts with two image files, an empty cache and zeroed transfer counts. The order
// matters: the images are written before the drives open them, and the double goes in last, so
// that set-up transfers are not counted. TearDown takes the double out while the drives still
// exist. Sectors 1, 5, 256 and 1000 carry a marker; for example sector 5 of disk 1 starts with
// 0x10005.
class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    for (unsigned d = 0; d < 2; ++d) {
      images_.emplace_back(dir_.file("disk" + std::to_string(d) + ".img"), DISK_SECTORS);
      images_[d].write_signature();
      for (uint64_t n : {uint64_t{1}, uint64_t{5}, uint64_t{256}, uint64_t{1000}})
        images_[d].put_u32(n, 0, marker(d, n));
    }
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{images_[0].path(), images_[1].path()});
    ASSERT_EQ(drives_->disk_count(), 2);
    init_buffers();
    io_ = std::make_unique<disk_io_double>();
  }
  void TearDown() override {
    io_.reset();
    drives_.reset();
  }

  uint32_t word0(buffer_head* bh) const {
    // Bytes are in little-endian order. The top byte is made unsigned before the shift, since a
    // value of 128 or more moved by 24 would not fit an int.
    return bh->data[0] | bh->data[1] << 8 | bh->data[2] << 16 | static_cast<uint32_t>(bh->data[3]) << 24;
  }
  // Reads and releases sectors first .. first + n - 1 of disk 0.
  void touch(uint64_t first, int n) {
    for (int i = 0; i < n; ++i) {
      buffer_head* bh = read_block(0, first + i);
      ASSERT_NE(bh, nullptr);
      release_block(bh);
    }
  }

  temp_dir dir_;
  std::vector<disk_image> images_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<disk_io_double> io_;
};

TEST_F(Cache, SecondReadIsAHitOnTheSameBuffer) {
  buffer_head* a = read_block(0, 5);
  buffer_head* b = read_block(0, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->count, 2);
  EXPECT_EQ(io_->read_calls(), 1);
  EXPECT_EQ(word0(a), marker(0, 5));
  release_block(a);
  release_block(b);
  EXPECT_EQ(a->count, 0);
}

TEST_F(Cache, SharedHashChainsKeepSectorsApart) {
  struct probe {
    unsigned disk;
    uint64_t sector;
  };
  // 1 and 256 + 1 share a chain by sector number; disk 0 and 1 by device.
  const probe probes[] = {{0, 1}, {0, 256}, {0, 5}, {1, 5}, {1, 256}};
  std::vector<buffer_head*> held;
  for (const probe& p : probes) {
    buffer_head* bh = read_block(p.disk, p.sector);
    ASSERT_NE(bh, nullptr);
    held.push_back(bh);
  }
  // The second lookup adds a reference to a buffer already held, hence the two releases. Ten
  // lookups in all make only five transfers.
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(word0(held[i]), marker(probes[i].disk, probes[i].sector)) << i;
    EXPECT_EQ(read_block(probes[i].disk, probes[i].sector), held[i]) << "looked up again";
    release_block(held[i]);
    release_block(held[i]);
  }
  EXPECT_EQ(io_->read_calls(), 5);
}

// The 512 buffers are filled with sectors 0 to 511 in order. Sector 0 is then used again, yet
// sector 1000 still takes its buffer: the ring follows the order in which buffers were assigned,
// and a hit leaves it alone.
TEST_F(Cache, EvictsTheOldestAssignmentNotTheOldestUse) {
  touch(0, CACHE_BUFFERS);
  touch(0, 1);  // a hit does not move sector 0 on the ring
  io_->clear_counters();
  touch(1000, 1);  // takes sector 0's buffer
  touch(CACHE_BUFFERS - 1, 1);
  EXPECT_EQ(io_->read_calls(), 1) << "sector 511 is still cached";
  touch(0, 1);
  EXPECT_EQ(io_->read_calls(), 2) << "sector 0 was evicted";
}

// With one buffer held, 511 remain for the 512 sectors 2 to 513, so the search for a victim comes
// round to the held one and must pass over it.
TEST_F(Cache, ReferencedBuffersAreNeverTaken) {
  buffer_head* held = read_block(0, 1);
  touch(2, CACHE_BUFFERS);
  io_->clear_counters();
  EXPECT_EQ(read_block(0, 1), held);
  EXPECT_EQ(io_->read_calls(), 0);
  EXPECT_EQ(word0(held), marker(0, 1));
  release_block(held);
  release_block(held);
}

TEST_F(Cache, AllBuffersReferencedGivesNoneAndADump) {
  std::vector<buffer_head*> held;
  for (int i = 0; i < CACHE_BUFFERS; ++i) held.push_back(read_block(0, static_cast<uint64_t>(i)));
  print_capture out;
  EXPECT_EQ(read_block(0, 1000), nullptr);
  EXPECT_EQ(getblk(0, 1000), nullptr);
  std::istringstream lines(out.text());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "getblk failed, no free buffer!");
  int dumped = 0, heads = 0;
  // Stops at the first line that does not describe a buffer and leaves it in line, where the
  // closing message is checked after the loop.
  while (std::getline(lines, line) && line.rfind("NO=", 0) == 0) {
    const std::string n = std::to_string(dumped);
    // Buffer n holds sector n because the cache was empty and the sectors were read in order from
    // 0.
    const std::string fixed = "NO=" + n + ":dev=0,blocknr=" + n + ",count=1,dirt=0,this=0x";
    EXPECT_EQ(line.rfind(fixed, 0), 0u) << line;
    size_t at = fixed.size();
    for (const char* field : {",prev=", ",next=", ",prev_free=0x", ",next_free=0x"}) {
      at = line.find(field, at);
      ASSERT_NE(at, std::string::npos) << field << " in " << line;
    }
    heads += line.size() > 16 && line.compare(line.size() - 16, 16, "(free_list_head)") == 0;
    ++dumped;
  }
  EXPECT_EQ(dumped, CACHE_BUFFERS);
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(line, "Buffer seems all right!");
  EXPECT_FALSE(std::getline(lines, line));
  for (buffer_head* bh : held) release_block(bh);
}

// The changed sector 1 has to be released first, as a referenced buffer is not taken. Sectors 2 to
// 512 use up the other 511 buffers and 513 reuses the one of sector 1, which forces the single
// write.
TEST_F(Cache, DirtyVictimIsWrittenBackBeforeReuse) {
  buffer_head* bh = read_block(0, 1);
  bh->data[100] = 0xAB;
  bh->dirt = 1;
  release_block(bh);
  EXPECT_EQ(io_->writes_of(0, 1), 0) << "release never writes";
  touch(2, CACHE_BUFFERS);
  EXPECT_EQ(io_->writes_of(0, 1), 1);
  EXPECT_EQ(images_[0].read_sector(1)[100], 0xAB);
  EXPECT_EQ(io_->write_calls(), 1);
}

// A failed read must not leave the buffer looking filled: the second try goes to the disk again,
// and after heal the data arrives with a count of 1.
TEST_F(Cache, FailedReadLeavesTheSectorToBeReadAgain) {
  io_->fail_read(0, 5);
  EXPECT_EQ(read_block(0, 5), nullptr);
  EXPECT_EQ(read_block(0, 5), nullptr);
  EXPECT_EQ(io_->read_calls(), 2);
  io_->heal();
  buffer_head* bh = read_block(0, 5);
  ASSERT_NE(bh, nullptr);
  EXPECT_EQ(bh->count, 1) << "failed reads dropped their references";
  EXPECT_EQ(word0(bh), marker(0, 5));
  release_block(bh);
}

// The dirty mark is cleared even though the write failed, so a second write_block does nothing and
// returns 0. The caller learns of the loss only from the first return value, and the disk keeps
// its old marker.
TEST_F(Cache, FailedWriteReturnsOneAndDropsTheChange) {
  buffer_head* bh = read_block(0, 5);
  bh->data[0] = 0xEE;
  bh->dirt = 1;
  io_->fail_write(0, 5);
  EXPECT_EQ(write_block(bh), IO_KIND_WRITE);
  EXPECT_EQ(bh->dirt, 0);
  EXPECT_EQ(write_block(bh), 0) << "clean now: nothing to write";
  EXPECT_EQ(io_->write_calls(), 1);
  EXPECT_EQ(images_[0].get_u32(5, 0), marker(0, 5));
  release_block(bh);
  EXPECT_EQ(write_block(nullptr), 0);
}

TEST_F(Cache, ReleasingAFreeBufferOnlyComplains) {
  buffer_head* bh = read_block(0, 5);
  release_block(bh);
  print_capture out;
  release_block(bh);
  // Null is ignored without a message, so the text holds the line from the previous call alone.
  release_block(nullptr);
  EXPECT_EQ(out.text(), "Trying to free free buffer\n");
  EXPECT_EQ(bh->count, 0);
}

TEST_F(Cache, SyncWritesOnlyTheGivenDisk) {
  for (unsigned d = 0; d < 2; ++d) {
    for (uint64_t n : {uint64_t{1}, uint64_t{5}}) {
      buffer_head* bh = read_block(d, n);
      bh->data[9] = static_cast<uint8_t>(0x40 + d);
      bh->dirt = 1;
      release_block(bh);
    }
  }
  EXPECT_EQ(sync_disk(0), 0);
  EXPECT_EQ(io_->writes_of(0, 1) + io_->writes_of(0, 5), 2);
  EXPECT_EQ(io_->writes_of(1, 1) + io_->writes_of(1, 5), 0);
  EXPECT_EQ(images_[0].read_sector(5)[9], 0x40);
  EXPECT_EQ(images_[1].read_sector(5)[9], 0);
  // Disk 1 still has its two changed buffers. The failing one does not stop the other from being
  // written, and it is no longer dirty afterwards, so the second sync returns 0 with the failure
  // still set.
  io_->fail_write(1, 1);
  EXPECT_EQ(sync_disk(1), IO_KIND_WRITE) << "the failed write's kind";
  EXPECT_EQ(images_[1].read_sector(5)[9], 0x41) << "the other buffer was still written";
  EXPECT_EQ(sync_disk(1), 0) << "nothing left dirty";
}

TEST_F(Cache, RawTransfersBypassTheCache) {
  struct raw_case {
    const char* name;
    bool write;
    bool fail;
    uint32_t dev;
    int expected;
  };
  const raw_case cases[] = {
      {"read", false, false, 0, 0},
      {"failed read", false, true, 0, IO_KIND_READ},
      {"write", true, false, 1, 0},
      {"failed write", true, true, 1, IO_KIND_WRITE},
      {"a device number that names no disk", false, false, 0x10000, IO_KIND_READ},
      {"no such disk", true, false, 7, IO_KIND_WRITE},
  };
  uint8_t* area = transfer_area();
  for (const raw_case& c : cases) {
    io_->heal();
    if (c.fail) {
      // Sector 1003 is the fourth of the 16 from 1000 to 1015, so a failure in the middle must
      // fail the whole call.
      c.write ? io_->fail_write(c.dev, 1003) : io_->fail_read(c.dev, 1003);
    }
    std::fill(area, area + TRANSFER_SECTORS * SECTOR_BYTES, uint8_t{0x5A});
    int rc = c.write ? write_sectors(c.dev, TRANSFER_SECTORS, 1000, area)
                     : read_sectors(c.dev, TRANSFER_SECTORS, 1000, area);
    EXPECT_EQ(rc, c.expected) << c.name;
  }
  io_->heal();
  ASSERT_EQ(read_sectors(0, 1, 1000, area), 0);
  EXPECT_EQ(area[0] | area[1] << 8, static_cast<int>(marker(0, 1000) & 0xFFFF));
  EXPECT_EQ(images_[1].read_sector(1015)[0], 0x5A) << "16 sectors written";
}

// The hook gets the partition's disk number, here 1, and its result comes back unchanged; with a
// null hook the result is 0. The lambda has no captures, so woken is static.
TEST_F(Cache, PartitionWakeGoesToTheHostHook) {
  static int woken = -1;
  const fs_hooks hooks = {[](int disk) {
                            woken = disk;
                            return 42;
                          },
                          nullptr, nullptr};
  set_fs_hooks(&hooks);
  pdp_t pdp{};
  pdp.dev = 1;
  EXPECT_EQ(wake_partition_disk(&pdp), 42);
  EXPECT_EQ(woken, 1);
  const fs_hooks none = {nullptr, nullptr, nullptr};
  set_fs_hooks(&none);
  EXPECT_EQ(wake_partition_disk(&pdp), 0);
}

// Needs a small pool with no free blocks at the start. Four allocations come from one growth of 4
// * 4608 + 8 = 18440 bytes, and the fifth causes the second growth.
TEST(BlockPool, GrowsFourBlocksAtATimeAndReusesFreedBlocks) {
  print_capture out;
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(pool_alloc(&g_pool_small));
  EXPECT_EQ(out.text(), "buffer grow 18440 bytes\nbuffer grow 18440 bytes\n");
  // Block 4 is left out, as it comes from a separate growth and need not lie next to the others.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(static_cast<uint8_t*>(blocks[i]) - static_cast<uint8_t*>(blocks[i - 1]), 4608)
        << "address order";
  }
  std::fill_n(static_cast<uint8_t*>(blocks[4]), 4608, uint8_t{1});  // the whole block is usable
  pool_free(&g_pool_small, blocks[2]);
  // Three unused blocks are left from the second growth, yet the block just freed is handed out
  // first.
  EXPECT_EQ(pool_alloc(&g_pool_small), blocks[2]);
  void* large = pool_alloc(&g_pool_large);
  EXPECT_NE(out.text().find("buffer grow 133128 bytes\n"), std::string::npos);
  pool_free(&g_pool_large, large);
  for (void* b : blocks) pool_free(&g_pool_small, b);
}
}  // namespace
