// Partition format and disk initialisation: the layout numbers, the header
// a format writes, refusals, and what a format must leave alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "common/le.h"
#include "disk_image.h"
#include "drive_env.h"
#include "file/dir.h"
#include "file/index.h"
#include "file/file_rec.h"
#include "print_capture.h"
#include "qv.h"
#include "temp_dir.h"
#include "volume/cache.h"
#include "qv_host.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "writer_fixture.h"

namespace {

namespace ph = partition_header;
// 2^31 sectors of 512 bytes are 2^40 bytes.
constexpr uint64_t TIB_SECTORS = 1ull << 31;

TEST(format_layout, OneTebibyteWithTwoMebibyteClusters) {
  format_layout l{};
  ASSERT_TRUE(compute_format_layout(TIB_SECTORS, 4096, &l));
  // 2^31 / 4096 = 524288 clusters. The tables are sized for the rounded count 540672, which is 33
  // * 16384.
  EXPECT_EQ(l.clusters, 524288u);
  EXPECT_EQ(l.rounded_clusters, 540672u);
  // A directory item takes 32 bytes, 16 to a sector: 540672 / 16 = 33792. The index takes one byte
  // a cluster, 512 to a sector: 540672 / 512 = 1056.
  EXPECT_EQ(l.dir_size, 33792u);
  EXPECT_EQ(l.index_size, 1056u);
  // The first directory starts at sector 187 and ends at 33979; the next multiple of 256 is 34048.
  // The second copy ends at 67840, already a multiple, and the index ends at 68896, which goes up
  // to 69120 for the data.
  EXPECT_EQ(l.second_dir, 34048u);
  EXPECT_EQ(l.index_off, 67840u);
  EXPECT_EQ(l.data_off, 69120u);
  EXPECT_EQ(l.rev_clus, 64u);
  // Clusters that fit behind the data offset, rounded down: (2^31 - 69120) / 4096 = 524271.125. It
  // is lower than the cluster count above because the system areas take their share.
  EXPECT_EQ(l.total_clus, 524271u);
  EXPECT_EQ(l.player_off, 69120u + 16384);
  EXPECT_EQ(l.player_size, 4096u);
  EXPECT_EQ(l.log_off, 69120u + 20480);
  EXPECT_EQ(l.log_size, 16384u);
}

TEST(format_layout, ReservedSpaceDecidesThePlayerAndLogAreas) {
  struct row {
    uint64_t size;
    uint32_t k;
    uint32_t rev_clus;
    bool player, log;
  };
  // In the accepted rows one cluster in 50 is reserved, rounded down: 1500000 / 64 = 23437, and
  // 23437 / 50 = 468. The player area ends 20480 sectors into the data and the log area 36864, so
  // 29952 reserved sectors hold just the first and 40000 hold both.
  const row rows[] = {
      {49 * 64 * 50, 64, 49, false, false},  // 3136 reserved sectors
      {40 * 64, 64, 0, false, false},        // smaller than 50 x k: no reserved clusters
      {1500000, 64, 468, true, false},       // 29952 reserved sectors
      {2000000, 64, 625, true, true},        // 40000 reserved sectors
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.size);
    format_layout l{};
    if (r.size < 10000) {
      EXPECT_FALSE(compute_format_layout(r.size, r.k, &l));  // no room for the system areas
      continue;
    }
    ASSERT_TRUE(compute_format_layout(r.size, r.k, &l));
    EXPECT_EQ(l.rev_clus, r.rev_clus);
    EXPECT_EQ(l.player_size != 0, r.player);
    EXPECT_EQ(l.log_size != 0, r.log);
  }
}

TEST(format_layout, RefusesWhatCannotBeLaidOut) {
  format_layout l{};
  EXPECT_FALSE(compute_format_layout(0, 64, &l));
  EXPECT_FALSE(compute_format_layout(100000, 3, &l));
  EXPECT_FALSE(compute_format_layout(1ull << 40, 1, &l));  // clusters beyond 32 bits
  EXPECT_FALSE(compute_format_layout(6000, 64, &l));       // system areas fill it
}

TEST(format, BadParametersAreRefused) {
  formatted_disk fd({100000}, 64);
  // The columns are disk, partition and sectors per cluster. Partition 4 is a bad parameter, while
  // partition 1, tested below, passes this check and is refused for its size of 0.
  const int cases[][3] = {{0, 0, 3}, {0, 0, 0}, {0, 4, 64}, {-1, 0, 64}};
  for (const auto& c : cases) {
    print_capture out;
    EXPECT_EQ(qv_format_driver(c[0], c[1], static_cast<uint32_t>(c[2])), qv_code(VOL_BAD_ARGUMENT));
    EXPECT_TRUE(out.contains("qv_format_driver bad parameter\n"));
  }
  print_capture out;
  EXPECT_EQ(qv_format_driver(0, 1, 64), qv_code(VOL_BAD_ARGUMENT));  // partition 1 is empty
  EXPECT_TRUE(out.contains("qv_format_driver bad size of partition, 0\n"));
}

TEST(format, FormattingPartitionOneLeavesPartitionZeroUntouched) {
  fixed_clock clock(pack_time(24, 1, 2, 3, 4, 5));
  formatted_disk fd({100000, 100000}, 64);
  file_rec* f = open_for_writing(fd.part(0), 0);
  auto d = pattern_sectors(100, 1);
  ASSERT_EQ(qv_file_write(f, d.data(), 100), QV_OK);
  ASSERT_EQ(qv_file_close(f), QV_OK);
  // Cached writes must reach the disk before the snapshot; otherwise a later flush of partition 0
  // would look like damage done by the format.
  sync_disk(0);
  std::map<uint64_t, std::array<uint8_t, 512>> before;
  for (const auto& [n, s] : fd.disk().sectors) {
    if (n < 100000) before[n] = s;
  }
  ASSERT_EQ(qv_format_driver(0, 1, 64), QV_OK);
  std::map<uint64_t, std::array<uint8_t, 512>> after;
  for (const auto& [n, s] : fd.disk().sectors) {
    if (n < 100000) after[n] = s;
  }
  // The maps compare sector numbers as well as contents, so a sector that newly appears below
  // 100000 also counts as a change.
  EXPECT_TRUE(before == after);
}

TEST(format, AFormattedPartitionShowsNothingOfTheOldRecordings) {
  // The old index and directory sectors are in the cache when the format runs.
  fixed_clock clock(pack_time(24, 1, 2, 3, 4, 5));
  formatted_disk fd({100000}, 64);
  pdp_t* p = fd.part(0);
  p->current_cluster = 600;  // beyond the index sector that holds the reserved clusters
  file_rec* f = open_for_writing(p, 7);
  auto d = pattern_sectors(64, 2);
  ASSERT_EQ(qv_file_write(f, d.data(), 64), QV_OK);
  ASSERT_EQ(qv_file_close(f), QV_OK);
  // Writing starts one past current_cluster, at 601. With 512 index bytes to a sector this lies in
  // the second index sector, so clearing the first one alone would leave the old entry visible.
  const uint32_t old = f->first_cluster;
  ASSERT_EQ(old, 601u);
  ASSERT_EQ(qv_format_driver(0, 0, 64), QV_OK);
  fd.remount();
  p = fd.part(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->current_cluster, 0u);
  // Starts nonzero so that the 0 expected below has to come from the index.
  uint8_t b = 0xFF;
  ASSERT_EQ(get_index_item_info(p, old, &b), 0);
  EXPECT_EQ(b, 0);
  dir_item_t item{};
  ASSERT_EQ(get_dir_item_info(p, old, &item), 0);
  EXPECT_EQ(item.item_type, 0);
  ASSERT_EQ(get_index_item_info(p, p->rev_clus - 1, &b), 0);
  EXPECT_EQ(b, 0xC0);  // reserved
}

// A blank sparse image that the disk library will discover.
std::string blank_image(const temp_dir& dir, uint64_t sectors) {
  disk_image image(dir.file("disk.img"), sectors);
  image.write_signature();
  return image.path();
}

// Reads the image file directly, not through the library and its cache, so it shows what really
// reached the disk. The array starts as zeros, which is also what a sector past the end of the
// file gives.
std::array<uint8_t, 512> file_sector(const std::string& path, uint64_t n) {
  std::array<uint8_t, 512> s{};
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(n * 512));
  in.read(reinterpret_cast<char*>(s.data()), 512);
  return s;
}

TEST(init_disk, OneTebibyteImageGetsTheLayoutOfTheExample) {
  temp_dir dir;
  const std::string path = blank_image(dir, TIB_SECTORS);
  {
    // The inner block ends the drive environment before the header is read back from the file
    // below.
    drive_env drives({path});
    ASSERT_EQ(drives.disk_count(), 1);
    int mounted = 0;
    const uint32_t zero = 0;
    print_capture out;
    qv_file_sys_init(&mounted, &zero);
    EXPECT_EQ(init_disk(0), QV_OK);
    ASSERT_NE(get_pdp(0, 0), nullptr);
    EXPECT_TRUE(out.contains("qv_format_driver(disk_no = 0, part = 0, sector_per_clus = 4096)\n"));
  }
  const auto h = file_sector(path, ph::HEADER_SECTOR);
  // The offsets repeat the layout test's numbers. The UD area is 0x80000 items of 16 bytes, which
  // is 16384 sectors, exactly the distance from UD_OFF to PLAYER_OFF.
  const std::pair<int, uint32_t> fields[] = {
      {ph::STATUS, 0x55},
      {ph::CURRENT_CLUSTER, 0},
      {ph::SECTOR_SIZE, 512},
      {ph::SEC_PRE_CLUS, 4096},
      {ph::REV_CLUS, 64},
      {ph::INDEX_OFF, 67840},
      {ph::TEMP_OFF, 34},
      {ph::DIR_OFF, 187},
      {ph::DATA_OFF, 69120},
      {ph::TOTAL_CLUS, 524271},
      {ph::SECOND_DIR, 34048},
      {ph::DEV, 0},
      {ph::COLLISION_OFF, 38},
      {ph::COLLISION_COUNT, 0},
      {ph::CURRENT_SECTION, 0},
      {ph::UD_OFF, 69120},
      {ph::UD_ITEM_SIZE, 16},
      {ph::UD_ITEM_TOTAL, 0x80000},
      {ph::UD_FIRST_ITEM, 1},
      {ph::UD_LAST_ITEM, 1},
      {ph::PLAYER_OFF, 69120 + 16384},
      {ph::PLAYER_SIZE, 4096},
      {ph::LOG_OFF, 69120 + 20480},
      {ph::LOG_SIZE, 16384},
      {ph::TYPE, 0},
      {ph::MAGIC, 0x55AA55AA},
  };
  for (const auto& [offset, value] : fields)
    EXPECT_EQ(get_u32(h.data(), offset), value) << "offset " << offset;
  // The reserved clusters are marked in the directory and the index.
  EXPECT_EQ(file_sector(path, 187)[0], 0xFE);
  // Cluster 63 is item 3 * 16 + 15, so it sits in the fourth directory sector at byte 32 * 15.
  // Cluster 64 opens the fifth sector and is the first one not reserved.
  EXPECT_EQ(file_sector(path, 187 + 3)[32 * 15], 0xFE);  // cluster 63
  EXPECT_EQ(file_sector(path, 187 + 4)[0], 0);           // cluster 64
  EXPECT_EQ(file_sector(path, 67840)[63], 0xC0);
  EXPECT_EQ(file_sector(path, 67840)[64], 0);
}

#ifdef RECLIFT_CLI
// std::system returns a wait status; WEXITSTATUS takes the program's exit code out of it.
int run(const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); }

TEST(cli_verbs, FormatAndInitRefuseWithoutYesAndChangeNothing) {
  temp_dir dir;
  const std::string path = blank_image(dir, 300000);
  const std::string cli = std::string(RECLIFT_CLI) + " --drive " + path + " ";
  const std::string quiet = " >" + dir.file("out") + " 2>" + dir.file("err");
  EXPECT_EQ(run(cli + "init 0" + quiet), 2);
  EXPECT_EQ(file_sector(path, 30), (std::array<uint8_t, 512>{}));
  std::ifstream err(dir.file("err"));
  std::string said((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(said.find("init would erase the whole of disk 0 (300000 sectors)"), std::string::npos) << said;
  EXPECT_EQ(run(cli + "init 0 --yes" + quiet), 0);
  // Init chose 4096 sectors a cluster. The later checks rely on this: the value stays while format
  // is refused and becomes 64 once --yes is given.
  EXPECT_EQ(get_u32(file_sector(path, ph::HEADER_SECTOR).data(), ph::SEC_PRE_CLUS), 4096u);

  EXPECT_EQ(run(cli + "format 0 0 --cluster-sectors 64" + quiet), 2);
  EXPECT_EQ(get_u32(file_sector(path, ph::HEADER_SECTOR).data(), ph::SEC_PRE_CLUS), 4096u);
  EXPECT_EQ(run(cli + "format 0 0 --cluster-sectors 64 --yes" + quiet), 0);
  EXPECT_EQ(get_u32(file_sector(path, ph::HEADER_SECTOR).data(), ph::SEC_PRE_CLUS), 64u);
  EXPECT_EQ(run(cli + "format 0 0 --cluster-sectors 48 --yes" + quiet), 2);
  EXPECT_EQ(run(cli + "format 0 7 --yes" + quiet), 2);
  // Partition 7 above is a usage error and exits 2. Partition 1 is a number the command accepts
  // but the disk does not have, so the work itself fails with 1.
  EXPECT_EQ(run(cli + "format 0 1 --yes" + quiet), 1);  // no partition 1
}
#endif

}  // namespace
