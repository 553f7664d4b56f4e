// The disk library's read policy over a drive whose chosen sectors fail: a
// bad sector costs only itself, is read a bounded number of times, is mapped,
// and is never read again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "drive.h"
#include "failing_drive.h"

namespace {
constexpr uint64_t SECTORS = 8192;

struct policy_fixture {
  failing_drive* below;  // owned by reader
  std::shared_ptr<sector_map> map = std::make_shared<sector_map>();
  std::unique_ptr<drive> reader;
  std::vector<uint8_t> image = patterned_sectors(SECTORS);

  explicit policy_fixture(int retries = 2, uint32_t area_budget_ms = 5000) {
    auto d = std::make_unique<failing_drive>(image);
    below = d.get();
    read_policy policy;
    policy.retries = retries;
    policy.area_budget_ms = area_budget_ms;
    reader = with_read_policy(std::move(d), policy, map);
  }

  // Salvages count sectors from first; every sector but the unreadable ones
  // must hold the image's bytes, those zeros.
  uint32_t salvage_and_check(uint64_t first, uint32_t count) {
    std::vector<uint8_t> buffer(static_cast<size_t>(count) * DRIVE_SECTOR_BYTES, 0x55);
    uint32_t unreadable = 0;
    EXPECT_TRUE(reader->salvage(first, count, buffer.data(), &unreadable));
    const std::vector<uint8_t> zeros(DRIVE_SECTOR_BYTES, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* got = buffer.data() + static_cast<size_t>(i) * DRIVE_SECTOR_BYTES;
      const bool bad = map->contains(first + i);
      const uint8_t* want = bad ? zeros.data() : image.data() + (first + i) * DRIVE_SECTOR_BYTES;
      EXPECT_EQ(std::memcmp(got, want, DRIVE_SECTOR_BYTES), 0)
          << "sector " << first + i << (bad ? " (bad)" : "");
    }
    return unreadable;
  }
};

TEST(ReadPolicy, ABadSectorCostsOnlyItselfAndIsNeverReadAgain) {
  policy_fixture f;
  f.below->fail(1000);
  EXPECT_EQ(f.salvage_and_check(0, 4096), 1u);
  EXPECT_EQ(f.map->within(0, SECTORS), (std::vector<sector_run>{{1000, 1}}));
  EXPECT_EQ(f.below->reads_of(1000), 3) << "the failed piece, the sector alone, one retry";
  const int failed = f.below->failed_reads();

  // Later reads, salvaging or all-or-nothing, leave the sector alone.
  EXPECT_EQ(f.salvage_and_check(0, 4096), 1u);
  std::vector<uint8_t> buffer(16 * DRIVE_SECTOR_BYTES);
  EXPECT_FALSE(f.reader->read(992, 16, buffer.data()));
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(f.reader->read(1001, 16, buffer.data()));
  EXPECT_EQ(f.below->reads_of(1000), 3);
  EXPECT_EQ(f.below->failed_reads(), failed);
}

// However the bad sectors lie, exactly they are mapped and everything else
// is read: runs, piece edges, the first and last sector of the request.
TEST(ReadPolicy, SplitsFailedReadsDownToTheFailingSectors) {
  const std::vector<sector_run> cases[] = {
      {{5, 1}},
      {{100, 8}},
      {{2046, 4}},  // across the edge of two pieces
      {{0, 1}, {4095, 1}},
      {{10, 1}, {12, 1}, {14, 3}, {3000, 40}},
      {{1024, 2048}},  // a dead stretch over two pieces
  };
  for (const auto& bad : cases) {
    policy_fixture f;
    uint64_t bad_sectors = 0;
    for (const sector_run& r : bad) {
      f.below->fail(r.first, r.count);
      bad_sectors += r.count;
    }
    EXPECT_EQ(f.salvage_and_check(0, 4096), bad_sectors) << bad.front().first;
    EXPECT_EQ(f.map->within(0, SECTORS), bad) << bad.front().first;
    for (const sector_run& r : bad)
      for (uint64_t s = r.first; s < r.first + r.count; ++s) EXPECT_LE(f.below->reads_of(s), 3) << s;
  }
}

TEST(ReadPolicy, NoFailingSectorIsReadMoreThanTheRetriesAllow) {
  const struct {
    int retries;
    int reads;  // of a sector that never reads
  } cases[] = {{0, 2}, {1, 2}, {2, 3}, {5, 6}};
  for (const auto& c : cases) {
    policy_fixture f(c.retries);
    f.below->fail(700);
    f.below->fail(1500, 3);
    EXPECT_EQ(f.salvage_and_check(512, 2048), 4u) << c.retries;
    for (uint64_t s : {700, 1500, 1501, 1502})
      EXPECT_EQ(f.below->reads_of(s), c.reads) << c.retries << " " << s;
  }
}

// A sector that fails for a while is read once the retries outlast it;
// one that outlasts them is unreadable.
TEST(ReadPolicy, ASectorThatFailsForAWhileIsReadWhenTheRetriesOutlastIt) {
  const struct {
    int retries, fails_for;
    uint32_t unreadable;
  } cases[] = {{2, 1, 0}, {2, 2, 0}, {2, 3, 1}, {0, 1, 0}, {0, 2, 1}, {4, 4, 0}};
  for (const auto& c : cases) {
    policy_fixture f(c.retries);
    f.below->fail(300, 1, c.fails_for);
    EXPECT_EQ(f.salvage_and_check(0, 1024), c.unreadable) << c.retries << " " << c.fails_for;
    EXPECT_EQ(f.map->contains(300), c.unreadable == 1);
  }
}

// Slow failures of one area are put off once they use up its budget: every
// other area is done first, and the put-off sectors are still read.
TEST(ReadPolicy, ASlowBadAreaIsPutOffAndFinishedLast) {
  policy_fixture f(0, 20);
  f.below->set_delay(std::chrono::milliseconds(5));
  f.below->fail(100, 30);
  f.below->fail(3000);
  EXPECT_EQ(f.salvage_and_check(0, 4096), 31u);
  EXPECT_EQ(f.map->within(0, SECTORS), (std::vector<sector_run>{{100, 30}, {3000, 1}}));
  for (uint64_t s = 100; s < 130; ++s) EXPECT_EQ(f.below->reads_of(s), 2) << s;
}

// Sectors written in memory over unreadable ones read as written.
TEST(ReadPolicy, WritesKeptInMemoryCoverUnreadableSectors) {
  policy_fixture f;
  f.below->fail(40, 4);
  std::unique_ptr<drive> overlay = with_memory_overlay(std::move(f.reader));
  std::vector<uint8_t> buffer(64 * DRIVE_SECTOR_BYTES);
  uint32_t unreadable = 0;
  ASSERT_TRUE(overlay->salvage(0, 64, buffer.data(), &unreadable));
  EXPECT_EQ(unreadable, 4u);
  const std::vector<uint8_t> written(2 * DRIVE_SECTOR_BYTES, 0x77);
  ASSERT_TRUE(overlay->write(41, 2, written.data()));
  ASSERT_TRUE(overlay->salvage(0, 64, buffer.data(), &unreadable));
  EXPECT_EQ(unreadable, 2u);
  EXPECT_EQ(std::memcmp(buffer.data() + 41 * DRIVE_SECTOR_BYTES, written.data(), written.size()), 0);
  EXPECT_EQ(overlay->unreadable(0, 64), (std::vector<sector_run>{{40, 1}, {43, 1}}));
  EXPECT_TRUE(overlay->read(41, 2, buffer.data()));
  EXPECT_FALSE(overlay->read(40, 2, buffer.data()));
  EXPECT_FALSE(overlay->salvage(SECTORS - 1, 2, buffer.data(), &unreadable)) << "past the end";
  EXPECT_EQ(errno, ENXIO);
}
}  // namespace
