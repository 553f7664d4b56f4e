// The disk library on an emulated failing disk (failing-disk over FUSE), as
// an image file and as a read-only loop device over it: a bad sector costs
// only itself, is read no more often than the retries allow, is mapped, and
// reaches the drive report.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/disk_access.h"
#include "drive_env.h"
#include "drive_info.h"
#include "emulated_disk.h"
#include "sektal.h"
#include "temp_dir.h"

namespace {
constexpr uint32_t SECTORS = 4096;

// A ZIZO image whose every sector holds its own pattern.
std::vector<uint8_t> patterned_image(const std::string& path) {
  std::vector<uint8_t> bytes(static_cast<size_t>(SECTORS) * 512);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i / 512) * 13 + i % 512);
  std::memcpy(bytes.data(), "ZIZO4.1", 7);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return bytes;
}

enum class access { image_file, loop_device };

// The emulated disk opened by the library as one kind of drive.
struct failing_drive_case {
  temp_dir dir;
  std::vector<uint8_t> image = patterned_image(dir.file("disk.img"));
  emulated_disk disk;
  std::string path;
  std::unique_ptr<drive_env> drives;
  std::map<uint64_t, uint64_t> reads_before;

  failing_drive_case(const emulated_faults& faults, access how, int retries = -1)
      : disk(dir.file("disk.img"), faults) {
    if (!disk.ready()) return;
    path = how == access::loop_device ? disk.attach_loop() : disk.drive();
    if (path.empty()) return;
    if (retries >= 0) choose_retries(retries);
    drives = std::make_unique<drive_env>(std::vector<std::string>{path}, true);
    reads_before = disk.reads().of_bad_sector;  // what discovery and the kernel read
  }
  bool ready() const { return drives && drives->disk_count() == 1; }
  std::string why_not() const {
    return disk.why_not().empty() ? "the emulated disk was not found" : disk.why_not();
  }
  uint64_t reads_of(uint64_t sector) const {
    const emulated_reads r = disk.reads();
    auto it = r.of_bad_sector.find(sector);
    auto before = reads_before.find(sector);
    return (it == r.of_bad_sector.end() ? 0 : it->second) -
           (before == reads_before.end() ? 0 : before->second);
  }
  // A salvaging read of the whole disk; every sector outside bad must read
  // as the image, every sector inside as zeros.
  int salvage_all(const std::vector<std::pair<uint64_t, uint64_t>>& bad) {
    std::vector<uint8_t> buffer(image.size(), 0x55);
    const int unreadable = ide_read64_salvage(0, SECTORS, 0, buffer.data());
    std::vector<uint8_t> expected = image;
    for (const auto& [first, count] : bad) std::memset(expected.data() + first * 512, 0, count * 512);
    for (uint32_t s = 0; s < SECTORS; ++s)
      EXPECT_EQ(std::memcmp(buffer.data() + s * 512, expected.data() + s * 512, 512), 0) << "sector " << s;
    return unreadable;
  }
};

std::vector<sektal_range> map_of_disk(uint64_t first = 0, uint64_t count = SECTORS) {
  std::vector<sektal_range> ranges(64);
  const int n = ide_unreadable(0, first, count, ranges.data(), static_cast<int>(ranges.size()));
  ranges.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return ranges;
}

class FailingDisk : public ::testing::TestWithParam<access> {};

TEST_P(FailingDisk, ABadSectorCostsOnlyItself) {
  failing_drive_case c({{{1000, 1}}}, GetParam());
  if (!c.ready()) GTEST_SKIP() << c.why_not();
  std::vector<uint8_t> sectors(8 * 512);
  EXPECT_EQ(ide_read64(0, 8, 996, sectors.data()), -1) << "all or nothing";
  EXPECT_EQ(c.salvage_all({{1000, 1}}), 1);
  EXPECT_EQ(map_of_disk(), (std::vector<sektal_range>{{1000, 1}}));
  // Its neighbours in the same 4 KiB page read (no page cache in between).
  EXPECT_EQ(ide_read64(0, 1, 999, sectors.data()), 0);
  EXPECT_EQ(ide_read64(0, 1, 1001, sectors.data()), 0);
  EXPECT_EQ(std::memcmp(sectors.data(), c.image.data() + 1001 * 512, 512), 0);
  EXPECT_EQ(c.reads_of(1000), 3u) << "the failed read over it, once alone, one retry";

  // Known bad, never read again; the report names it.
  EXPECT_EQ(c.salvage_all({{1000, 1}}), 1);
  EXPECT_EQ(ide_read64(0, 8, 996, sectors.data()), -1);
  EXPECT_EQ(c.reads_of(1000), 3u);
  const drive_report report = describe_drives();
  ASSERT_EQ(report.disks.size(), 1u);
  EXPECT_EQ(report.disks[0].unreadable, (std::vector<sektal_range>{{1000, 1}}));
  EXPECT_EQ(report.disks[0].facts.path, c.path) << "the disk that was read";

  // The whole disk for hashing: every byte in order, the bad sector as zeros.
  std::vector<uint8_t> whole;
  std::string error;
  EXPECT_FALSE(read_whole_disk(
      0, [&](const uint8_t* b, size_t n) { return whole.insert(whole.end(), b, b + n), true; }, &error));
  EXPECT_EQ(error, "1 sector cannot be read (the first at sector 1000): Input/output error");
  std::vector<uint8_t> expected = c.image;
  std::memset(expected.data() + 1000 * 512, 0, 512);
  EXPECT_TRUE(whole == expected);
  EXPECT_EQ(c.reads_of(1000), 3u);
}

// Runs, piece edges and the ends of the disk: exactly the bad sectors are
// mapped, each read no more than the retries allow.
TEST_P(FailingDisk, FailedReadsAreSplitDownToTheFailingSectors) {
  // Sector 3, not 1: tests of the machine's block devices read the first
  // sectors of every loop device, this one included.
  const std::vector<std::pair<uint64_t, uint64_t>> bad = {{3, 1}, {100, 8}, {2046, 4}, {4095, 1}};
  failing_drive_case c({bad}, GetParam());
  if (!c.ready()) GTEST_SKIP() << c.why_not();
  EXPECT_EQ(c.salvage_all(bad), 14);
  EXPECT_EQ(map_of_disk(), (std::vector<sektal_range>{{3, 1}, {100, 8}, {2046, 4}, {4095, 1}}));
  EXPECT_EQ(map_of_disk(102, 1000), (std::vector<sektal_range>{{102, 6}})) << "clipped to the question";
  for (const auto& [first, count] : bad)
    for (uint64_t s = first; s < first + count; ++s) EXPECT_LE(c.reads_of(s), 3u) << s;
}

TEST_P(FailingDisk, TheRetriesBoundTheReadsOfAFailingSector) {
  const struct {
    int retries;
    uint64_t reads;
  } cases[] = {{0, 2}, {4, 5}};
  for (const auto& r : cases) {
    failing_drive_case c({{{1500, 2}}}, GetParam(), r.retries);
    if (!c.ready()) GTEST_SKIP() << c.why_not();
    EXPECT_EQ(c.salvage_all({{1500, 2}}), 2);
    EXPECT_EQ(c.reads_of(1500), r.reads) << r.retries;
    EXPECT_EQ(c.reads_of(1501), r.reads) << r.retries;
  }
}

// A sector that fails once reads on the retry, and nothing is mapped.
TEST_P(FailingDisk, ASectorThatFailsOnceIsReadAgain) {
  emulated_faults faults{{{700, 1}}};
  faults.fail_times = 1;
  failing_drive_case c(faults, GetParam());
  if (!c.ready()) GTEST_SKIP() << c.why_not();
  EXPECT_EQ(c.salvage_all({}), 0);
  EXPECT_TRUE(map_of_disk().empty());
}

INSTANTIATE_TEST_SUITE_P(Drives, FailingDisk, ::testing::Values(access::image_file, access::loop_device),
                         [](const ::testing::TestParamInfo<access>& i) {
                           return i.param == access::image_file ? "ImageFile" : "LoopDevice";
                         });
}  // namespace
