// The partition table: check, reader (current and old form) and writer,
// on image files written byte by byte by the test helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "disk_image.h"
#include "disk_io_double.h"
#include "drive_env.h"
#include "print_capture.h"
#include "temp_dir.h"
#include "volume/cache.h"
#include "volume/partition_table_layout.h"
#include "volume/ptable.h"
#include "core_result.h"

namespace {
// Every range the tests place must fit on this disk; the furthest, the second of TWO_PARTITIONS,
// ends at sector 16000.
constexpr uint64_t DISK_SECTORS = 16384;

// SetUp leaves an image holding only the signature. A test shapes the image first and calls
// attach() after that, so the cache starts empty and the code under test sees the finished bytes.
class PartitionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = std::make_unique<disk_image>(dir_.file("disk.img"), DISK_SECTORS);
    image_->write_signature();
  }
  void TearDown() override {
    io_.reset();
    drives_.reset();
  }
  // Discovers the image and starts a fresh cache with the I/O double.
  void attach() {
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_->path()});
    // The image is the only drive, so it is disk 0, the number every test passes.
    ASSERT_EQ(drives_->disk_count(), 1);
    init_buffers();
    io_ = std::make_unique<disk_io_double>();
  }
  int check() {
    // No classification uses -1, so a check that returns 0 without storing a result still fails
    // the caller's comparison.
    int result = -1;
    EXPECT_EQ(check_partition_table(0, &result), 0);
    return result;
  }

  // Members are destroyed in reverse order, so the directory outlives the image file created in
  // it.
  temp_dir dir_;
  std::unique_ptr<disk_image> image_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<disk_io_double> io_;
};

// Pairs are {start, size} in sectors, and size 0 marks an empty entry. The second range starts
// exactly where the first ends, at 8000.
const std::array<image_partition, 4> TWO_PARTITIONS = {{{0, 8000}, {8000, 8000}, {0, 0}, {0, 0}}};

TEST(PartitionTableLayout, FieldOffsets) {
  EXPECT_EQ(partition_table::KIND, 40);
  EXPECT_EQ(partition_table::VERSION, 44);
  EXPECT_EQ(partition_table::STATE, 48);
  EXPECT_EQ(partition_table::entry_offset(0), 52);
  // Entries are 64 bytes apart: 52 + 3 * 64 = 244.
  EXPECT_EQ(partition_table::entry_offset(3), 244);
  EXPECT_EQ(partition_table::MAGIC, 308);
  EXPECT_EQ(partition_entry::OLD_HEADER_SECTOR, 20);
  EXPECT_EQ(partition_entry::OLD_END, 36);
  EXPECT_EQ(partition_entry::IN_USE, 40);
  EXPECT_EQ(partition_entry::START, 48);
  EXPECT_EQ(partition_entry::SIZE, 56);
  // The last entry's 8-byte size ends where the magic begins: 244 + 56 + 8 = 308.
  EXPECT_EQ(partition_table::entry_offset(3) + partition_entry::SIZE + 8, partition_table::MAGIC);
}

// One on-disk table and the class it must get: 0 empty, 1 valid, 2 unknown state, 3 bad.
struct check_case {
  const char* name;
  const char* signature;
  uint32_t kind, version, state, magic;
  int result;
};
// Names the case in failure messages (the default printer dumps raw bytes,
// padding included).
void PrintTo(const check_case& c, std::ostream* os) { *os << c.name; }

class TableCheck : public PartitionTable, public ::testing::WithParamInterface<check_case> {};

TEST_P(TableCheck, ClassifiesTheTable) {
  const check_case& c = GetParam();
  image_->write_signature(c.signature);
  image_->write_partition_table(TWO_PARTITIONS, c.state, c.kind, c.version, c.magic);
  attach();
  EXPECT_EQ(check(), c.result);
  partition_pair table[4];
  // The reader accepts only class 1; empty, unknown and bad tables all give the same code 1.
  EXPECT_EQ(read_partitions(0, table), c.result == 1 ? 0 : 1);
}

// The cases also fix the order of the tests. State 0 is empty despite a wrong magic, yet a wrong
// version is bad even in state 0, so the version comes before the state and the state before the
// magic. Only state 3 depends on the signature, compared with its terminating zero: "ZIZO4.1X"
// differs in the eighth byte alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableCheck,
    ::testing::Values(check_case{"empty_even_with_a_wrong_magic", "ZIZO4.1", 3, 1, 0, 0x12345678, 0},
                      check_case{"valid", "ZIZO4.1", 3, 1, 2, 0x55AA55AA, 1},
                      check_case{"valid_with_an_old_signature", "ZIZO3.0", 3, 1, 2, 0x55AA55AA, 1},
                      check_case{"valid_but_wrong_magic", "ZIZO4.1", 3, 1, 2, 0x55AA55AB, 3},
                      check_case{"signed_with_the_signature", "ZIZO4.1", 3, 1, 3, 0x55AA55AA, 1},
                      check_case{"signed_but_other_version", "ZIZO4.2", 3, 1, 3, 0x55AA55AA, 3},
                      check_case{"signed_but_no_terminating_zero", "ZIZO4.1X", 3, 1, 3, 0x55AA55AA, 3},
                      check_case{"unknown_state", "ZIZO4.1", 3, 1, 7, 0x55AA55AA, 2},
                      check_case{"wrong_kind", "ZIZO4.1", 2, 1, 2, 0x55AA55AA, 3},
                      check_case{"wrong_version", "ZIZO4.1", 3, 2, 0, 0x55AA55AA, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartitionTable, UnreadableSectorsAreIoFailures) {
  image_->write_partition_table(TWO_PARTITIONS, 3);
  attach();
  io_->fail_read(0, 30);
  // Called directly because check() expects a return of 0, and here the call itself must fail.
  int result = -1;
  EXPECT_EQ(check_partition_table(0, &result), VOL_NO_SECTOR);
  EXPECT_EQ(result, -1) << "no result without the sector";
  // These ranges are valid and do not overlap, so the write below can only fail for want of the
  // sector.
  partition_pair table[4] = {{0, 8000}, {8000, 8000}, {0, 0}, {0, 0}};
  EXPECT_EQ(read_partitions(0, table), qv_code(VOL_TABLE_UNREADABLE));
  EXPECT_EQ(write_partitions(0, table), VOL_NO_SECTOR);
  EXPECT_EQ(io_->write_calls(), 0);
  // Sector 30 becomes readable again and must be fetched afresh; the earlier failure may not
  // stick. Only sector 0 fails from here on.
  io_->heal();
  io_->fail_read(0, 0);
  EXPECT_EQ(check(), 3) << "an unreadable signature makes a state-3 table bad";
}

TEST_F(PartitionTable, ReadsEveryEntryWhateverItsInUseWord) {
  image_->write_partition_table({{{0, 8000}, {8000, 100}, {9000, 0}, {10000, 5000}}});
  image_->put_u32(30, image_entry_offset(1) + 40, 0);  // not in use, still read
  image_->put_u32(30, image_entry_offset(2) + 40, 0);  // size 0, not old form
  attach();
  partition_pair table[4];
  ASSERT_EQ(read_partitions(0, table), QV_OK);
  const partition_pair expected[4] = {{0, 8000}, {8000, 100}, {9000, 0}, {10000, 5000}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(table[i].start, expected[i].start) << i;
    EXPECT_EQ(table[i].size, expected[i].size) << i;
  }
}

TEST_F(PartitionTable, ReadsTheOldForm) {
  // Each triple is header sector, old end and in-use word. The start is the header sector less 34,
  // so 1034 gives 1000. An entry runs to the next one's start, 5000 - 1000 = 4000; the last one
  // used runs to its old end times 4096, 2 * 4096 = 8192.
  image_->write_old_partition_table({{{1034, 0, 1}, {5034, 2, 1}, {0, 0, 0}, {0, 0, 0}}});
  attach();
  partition_pair table[4];
  ASSERT_EQ(read_partitions(0, table), QV_OK);
  const partition_pair expected[4] = {{1000, 4000}, {5000, 8192 - 5000}, {0, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(table[i].start, expected[i].start) << i;
    EXPECT_EQ(table[i].size, expected[i].size) << i;
  }
}

TEST_F(PartitionTable, OldFormLastEntryEndsAtTheOldEnd) {
  // With all four entries used, none follows the last, so its end must come from its own field: 3
  // * 4096 - 6000 = 6288.
  image_->write_old_partition_table({{{34, 0, 1}, {2034, 0, 1}, {4034, 0, 1}, {6034, 3, 1}}});
  attach();
  partition_pair table[4];
  ASSERT_EQ(read_partitions(0, table), QV_OK);
  EXPECT_EQ(table[2].start, 4000u);
  EXPECT_EQ(table[2].size, 2000u);
  EXPECT_EQ(table[3].start, 6000u);
  EXPECT_EQ(table[3].size, 3u * 4096 - 6000);
}

TEST_F(PartitionTable, WriteKeepsAGoodTableAndMarksEveryEntryInUse) {
  image_->write_partition_table(TWO_PARTITIONS, 2);
  image_->put_u32(30, 400, 0xCAFEF00D);  // outside the table: kept
  image_->put_u32(30, 4, 0x11111111);    // not interpreted: kept in a good table
  attach();
  // The empty entry between two used ones must keep its place, not be closed up.
  const partition_pair pairs[4] = {{0, 6000}, {0, 0}, {6000, 6000}, {0, 0}};
  ASSERT_EQ(write_partitions(0, pairs), 0);
  EXPECT_EQ(io_->writes_of(0, 30), 1);
  EXPECT_EQ(io_->writes_of(0, 0), 0) << "a good table keeps its signature sector";
  EXPECT_EQ(image_->get_u32(30, 48), 2u) << "state unchanged";
  EXPECT_EQ(image_->get_u32(30, 400), 0xCAFEF00Du);
  EXPECT_EQ(image_->get_u32(30, 4), 0x11111111u);
  for (int i = 0; i < 4; ++i) {
    const int e = image_entry_offset(i);
    // Both fixed words are written for empty entries too, which keeps a size of 0 from being taken
    // for the old form.
    EXPECT_EQ(image_->get_u32(30, e + 20), 34u) << i;
    EXPECT_EQ(image_->get_u32(30, e + 40), 1u) << i;
    EXPECT_EQ(image_->get_u32(30, e + 48), pairs[i].start) << i;
    EXPECT_EQ(image_->get_u32(30, e + 56), pairs[i].size) << i;
  }
  partition_pair back[4];
  ASSERT_EQ(read_partitions(0, back), QV_OK);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].start, pairs[i].start) << i;
    EXPECT_EQ(back[i].size, pairs[i].size) << i;
  }
}

TEST_F(PartitionTable, WriteStartsANewTableWithTheSignature) {
  image_->put_u32(0, 100, 0xDEADBEEF);   // cleared with the signature sector
  image_->put_u32(30, 12, 0xDEADBEEF);   // inside the cleared part
  image_->put_u32(30, 400, 0xCAFEF00D);  // beyond it: kept
  attach();
  // Sector 30 is not a valid table, which is what makes the write build a new one.
  EXPECT_EQ(check(), 3);
  const partition_pair pairs[4] = {{0, 8000}, {8000, 8000}, {0, 0}, {0, 0}};
  ASSERT_EQ(write_partitions(0, pairs), 0);
  EXPECT_EQ(image_->get_u32(30, 36), 0u);
  EXPECT_EQ(image_->get_u32(30, 40), 3u);
  EXPECT_EQ(image_->get_u32(30, 44), 1u);
  EXPECT_EQ(image_->get_u32(30, 48), 3u);
  EXPECT_EQ(image_->get_u32(30, 308), 0x55AA55AAu);
  EXPECT_EQ(image_->get_u32(30, 12), 0u);
  EXPECT_EQ(image_->get_u32(30, 400), 0xCAFEF00Du);
  sector_bytes signature = image_->read_sector(0);
  sector_bytes expected{};
  std::memcpy(expected.data(), "ZIZO4.1", 8);
  // The whole sector is compared: eight signature bytes with the terminator, then zeros, so the
  // marker at offset 100 must be gone.
  EXPECT_EQ(signature, expected);
  // The new table is in state 3, so this passes only if both sectors agree.
  EXPECT_EQ(check(), 1);
}

struct overlap_case {
  const char* name;
  partition_pair pairs[4];
  bool overlap;
};
void PrintTo(const overlap_case& c, std::ostream* os) { *os << c.name; }

class TableOverlap : public PartitionTable, public ::testing::WithParamInterface<overlap_case> {};

TEST_P(TableOverlap, RejectsOverlapsAndChangesNothing) {
  const overlap_case& c = GetParam();
  image_->write_partition_table(TWO_PARTITIONS, 2);
  attach();
  const sector_bytes before = image_->read_sector(30);
  print_capture out;
  EXPECT_EQ(write_partitions(0, c.pairs), c.overlap ? VOL_BAD_ARGUMENT : CORE_OK);
  // The rest holds only for a rejected write; an accepted one does change the sector.
  if (!c.overlap) return;
  // The text is matched byte for byte, spelling included.
  EXPECT_EQ(out.text(), "qv_write_partitions, partition range overlaped.\n");
  EXPECT_EQ(image_->read_sector(30), before);
  // The file alone would not show a buffer altered but never written, so the cached copy is
  // compared too. The block must be released afterwards.
  buffer_head* cached = read_block(0, 30);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(std::memcmp(cached->data, before.data(), 512), 0) << "the cache still holds the old table";
  release_block(cached);
  EXPECT_EQ(io_->write_calls(), 0);
}

// Ends are exclusive: 0 + 100 touches a start of 100, while 0 + 101 shares sector 100.
// "inside_another" uses entries 0 and 3, so comparing neighbours alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableOverlap,
    ::testing::Values(overlap_case{"touching", {{0, 100}, {100, 100}, {200, 1}, {0, 0}}, false},
                      overlap_case{"one_sector", {{0, 101}, {100, 100}, {0, 0}, {0, 0}}, true},
                      overlap_case{"inside_another", {{0, 1000}, {0, 0}, {0, 0}, {500, 10}}, true},
                      overlap_case{"same_range", {{0, 0}, {70, 30}, {70, 30}, {0, 0}}, true},
                      overlap_case{
                          "empty_entries_never_overlap", {{0, 100}, {50, 0}, {50, 0}, {0, 0}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartitionTable, OverlapOnABadTableLeavesTheCacheAlone) {
  attach();  // sector 30 is all zero: a new table would be started
  const partition_pair pairs[4] = {{0, 101}, {100, 100}, {0, 0}, {0, 0}};
  print_capture out;
  EXPECT_EQ(write_partitions(0, pairs), VOL_BAD_ARGUMENT);
  // Had the new table been prepared before the overlap test, the cached sector and the signature
  // on disk would make this 1.
  EXPECT_EQ(check(), 3) << "the cached sector was not turned into a new table";
}

TEST_F(PartitionTable, NewTableNeedsTheSignatureSectorFirst) {
  attach();
  io_->fail_read(0, 0);
  const partition_pair pairs[4] = {{0, 8000}, {8000, 8000}, {0, 0}, {0, 0}};
  EXPECT_EQ(write_partitions(0, pairs), VOL_NO_SECTOR);
  EXPECT_EQ(io_->write_calls(), 0) << "nothing written when sector 0 cannot be had";
  // The kind word is still 0, so no state-3 table was left without its signature sector being
  // rewritten.
  EXPECT_EQ(image_->get_u32(30, 40), 0u);
}

TEST_F(PartitionTable, FailedWriteIsReported) {
  image_->write_partition_table(TWO_PARTITIONS, 2);
  attach();
  // The table is good, so sector 30 is the only one to be written and the failure hits that write.
  io_->fail_write(0, 30);
  const partition_pair pairs[4] = {{0, 6000}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(write_partitions(0, pairs), VOL_WRITE_FAILED);
  // The first entry's size on disk is still 8000, not the requested 6000.
  EXPECT_EQ(image_->get_u32(30, image_entry_offset(0) + 56), 8000u);
}
}  // namespace
