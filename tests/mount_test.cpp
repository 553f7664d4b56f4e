// Start-up, mount, type rings, the I/O error report and driver information.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/le.h"
#include "file/file_rec.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/sections.h"
#include "zizo_volume.h"

namespace ph = partition_header;

namespace {
// Packs a time on 14 March 2011; the year argument counts from 2000. Tests differ in hour, minute
// and second, so packed values compare in the order of the clock times.
uint32_t at(unsigned hour, unsigned minute, unsigned second = 0) {
  return pack_time(11, 3, 14, hour, minute, second);
}

// Base of the tests in this file. It clears the core's global state before each test, so slots,
// rings and noted errors of one test do not reach the next, and keeps the disks that a binding or
// an image is made from.
class MountTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_core_state(); }

  // Rewrites the header of partition part of disk d after edit changes it.
  template <typename Edit>
  void edit_header(int d, int part, Edit edit) {
    // Works on the disk's copy of the header, read and written back whole. A partition that is
    // already mounted has its own copy in g_drivers, so an edit must come before the mount that
    // should see it.
    pdp_t h = test_header(disks[d], part);
    edit(h);
    write_header(disks[d], h);
  }

  std::vector<sparse_disk> disks;
};

// Runs the core directly on the sparse disks in memory, without the disk library or image files.
// Tests call bind first, then edit the disks, then mount.
struct MemoryMountTest : MountTest {
  void bind(std::vector<sparse_disk> made) {
    // The binding holds a pointer to disks, so it goes before the vector is replaced and a new one
    // is made afterwards. Destruction keeps the same order, since a derived class's members go
    // before those of its base.
    binding.reset();
    disks = std::move(made);
    binding = std::make_unique<memory_disk_binding>(&disks);
  }
  std::unique_ptr<memory_disk_binding> binding;
};

// Partition 1 is mounted first and lands in slot 0: slots go by the order of mounting, not by
// partition number. Partition 0 exists on the disk but has no slot until it is mounted itself.
TEST_F(MemoryMountTest, MountsAFormattedPartitionIntoTheFirstFreeSlot) {
  bind({make_test_disk(2, 0)});
  print_capture out;
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);
  pdp_t* p = get_pdp(0, 1);
  ASSERT_EQ(p, &g_drivers[0]);
  EXPECT_EQ(p->start_sector, TEST_PART_SECTORS);
  EXPECT_EQ(p->type, 0);
  EXPECT_EQ(p->error_flag, 0u);
  EXPECT_EQ(p->collision_off, 38u);
  EXPECT_EQ(get_pdp(0, 0), nullptr);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(disks[0].writes, 0u) << "a clean mount writes nothing";
  // Mounting again reuses the slot.
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);
  EXPECT_EQ(get_pdp(0, 1), &g_drivers[0]);
  // Slot 1 is still free, so the second mount did not take another slot for the same partition.
  EXPECT_EQ(g_drivers[1].type, static_cast<int32_t>(FREE_SLOT_TYPE));
}

// A header that gives 0 as its collision offset is mounted with 38, the offset a formatted
// partition has in the test above. The value is filled in on the mounted copy.
TEST_F(MemoryMountTest, ZeroCollisionOffsetDefaultsBehindTheHeader) {
  bind({make_test_disk(1, 0)});
  edit_header(0, 0, [](pdp_t& h) { h.collision_off = 0; });
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  EXPECT_EQ(get_pdp(0, 0)->collision_off, 38u);
}

// Valid types run from 0 to 36, so 37 is the first value past the end and -1 tests the signed
// side. The mount succeeds with type 0 instead of failing, which keeps the type usable as an index
// into g_work_driver.
TEST_F(MemoryMountTest, OutOfRangeTypesMountAsTypeZero) {
  for (int32_t type : {37, 1000, -1}) {
    bind({make_test_disk(1, 0)});
    edit_header(0, 0, [type](pdp_t& h) { h.type = type; });
    // Drops the partition mounted in the round before, so the type read below comes from this
    // round's header.
    reset_core_state();
    ASSERT_EQ(qv_fs_mount(0, 0), QV_OK) << type;
    EXPECT_EQ(get_pdp(0, 0)->type, 0) << type;
  }
}

// Headers a disk may hold that the mount must refuse before using them.
TEST_F(MemoryMountTest, RefusesInconsistentHeaders) {
  // One header defect each: what names it in a failure message, edit applies it to an otherwise
  // good header. The lambdas capture nothing, which lets them convert to plain function pointers.
  struct bad_case {
    const char* what;
    void (*edit)(pdp_t&);
  };
  // Each edit breaks one rule while the other fields stay as formatted, so a refusal can be traced
  // to that rule. For example 1563 clusters of 64 sectors need 100032 sectors before any system
  // area is counted, and 48 is divisible by 16 but is no power of two.
  const bad_case cases[] = {
      {"sec_pre_clus 0", [](pdp_t& h) { h.sec_pre_clus = 0; }},
      {"sec_pre_clus not a power of two", [](pdp_t& h) { h.sec_pre_clus = 48; }},
      {"more clusters than the partition holds", [](pdp_t& h) { h.total_clus = 1563; }},
      {"data area beyond the partition", [](pdp_t& h) { h.data_off += 64 * 100; }},
      {"collision count above 128", [](pdp_t& h) { h.collision_count = 129; }},
      {"directory area inside the data area", [](pdp_t& h) { h.dir_off = h.data_off + 5; }},
      {"collision sector outside the partition", [](pdp_t& h) { h.collision_off = 0x7FFFFFFF; }},
      {"reserved clusters above total_clus", [](pdp_t& h) { h.rev_clus = h.total_clus + 1; }},
  };
  for (const bad_case& c : cases) {
    // A new disk and an empty driver table for each case: neither the edit nor the mount state of
    // the case before may decide this one.
    bind({make_test_disk(1, 0)});
    reset_core_state();
    edit_header(0, 0, c.edit);
    print_capture out;
    EXPECT_EQ(qv_fs_mount(0, 0), qv_code(VOL_MOUNT_FAILED)) << c.what;
    EXPECT_TRUE(out.contains("qv_fs_mount failed, partition crashed\n")) << c.what << out.text();
    // The refusal comes before anything is saved, so a partition with a damaged header stays on
    // the disk as it was found.
    EXPECT_EQ(disks[0].writes, 0u) << c.what;
  }
}

TEST_F(MemoryMountTest, WrongMagicIsReportedAndNotMounted) {
  bind({make_test_disk(2, 0)});
  // Partition 0 starts at sector 0 and its header lies 34 sectors in, so this overwrites the magic
  // of that one partition. The exact text compared below shows that the mount stops at the magic
  // and does not go on to the "partition crashed" message.
  put_u32(disks[0].sector(34), ph::MAGIC, 0x12345678);
  print_capture out;
  EXPECT_EQ(qv_fs_mount(0, 0), qv_code(VOL_MOUNT_FAILED));
  EXPECT_EQ(out.text(), "temp sec check flag error\n");
  EXPECT_EQ(get_pdp(0, 0), nullptr);
  // The second partition of the same disk still mounts: a bad header costs its own partition, not
  // the disk.
  EXPECT_EQ(qv_fs_mount(0, 1), QV_OK);
}

// Walks through the ways a mount fails before a header can be judged: an empty table entry, the
// numbers 4 and -1 on either side of the four entries, a disk that does not exist, and last a
// valid entry whose header sector cannot be read. All give the same code.
TEST_F(MemoryMountTest, EmptyEntryBadPartNumberAndUnreadableHeaderFail) {
  bind({make_test_disk(1, 0)});
  EXPECT_EQ(qv_fs_mount(0, 1), qv_code(VOL_MOUNT_FAILED));
  EXPECT_EQ(qv_fs_mount(0, 4), qv_code(VOL_MOUNT_FAILED));
  EXPECT_EQ(qv_fs_mount(0, -1), qv_code(VOL_MOUNT_FAILED));
  EXPECT_EQ(qv_fs_mount(3, 0), qv_code(VOL_MOUNT_FAILED));
  disks[0].bad_reads.push_back({34, 34});
  EXPECT_EQ(qv_fs_mount(0, 0), qv_code(VOL_MOUNT_FAILED));
}

// The current section of a partition without recordings is put back to 0 and the mount succeeds.
// The value would otherwise be used as a section number far beyond what the partition has.
TEST_F(MemoryMountTest, GarbageCurrentSectionOfAnEmptyPartitionIsReset) {
  bind({make_test_disk(1, 0)});
  edit_header(0, 0, [](pdp_t& h) { h.current_section = 5000; });
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  EXPECT_EQ(get_pdp(0, 0)->current_section, 0);
}

// An unreadable directory sector does not stop the mount. The partition gets a slot and its error
// flag, 15, and the header with the flag is written back to sector 34, but building the ring then
// passes it over; as the sole partition of type 0 it leaves nothing usable.
TEST_F(MemoryMountTest, ReadErrorInTheSystemAreaSetsTheErrorFlagAndSaves) {
  bind({make_test_disk(1, 0)});
  const pdp_t h = test_header(disks[0], 0);
  disks[0].bad_reads.push_back({h.dir_off + 3, h.dir_off + 3});
  print_capture out;
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  pdp_t* p = get_pdp(0, 0);
  EXPECT_EQ(p->error_flag, ERROR_FLAG_IO);
  EXPECT_TRUE(out.contains("qv_fs_mount, old error flag 0, new error flag 15.\n")) << out.text();
  EXPECT_TRUE(out.contains("save_pdp, 0.0 -- 0 clus\n"));
  EXPECT_EQ(get_u32(disks[0].find(34), ph::ERROR_FLAG), ERROR_FLAG_IO) << "header saved";
  // Left out of the ring.
  EXPECT_EQ(build_type_chain(0), VOL_NOTHING_USABLE);
  EXPECT_EQ(p->next_driver, nullptr);
  // The next mount decides afresh: the disk reads fine again.
  disks[0].bad_reads.clear();
  // Clears the first mount's messages so the check below sees the second mount's. That mount
  // reports 15 as the old flag, tests the system area again and ends with 0; p stays valid because
  // the partition keeps its slot.
  out.clear();
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  EXPECT_EQ(p->error_flag, 0u);
  EXPECT_TRUE(out.contains("qv_fs_mount, old error flag 15, new error flag 0.\n"));
}

// The read test reads a large partition's system areas in a few large
// requests, yet finds what 16-sector steps find: the step holding the first
// unreadable sector is reported, and a sector past the step holding the
// last system sector is never read.
TEST_F(MountTest, ReadTestFindsTheFirstFailingStepInLargeRequests) {
  // 2^24 sectors are 8 GiB. The partition begins at sector 1024 rather than 0, so a mix-up of
  // partition sectors and disk sectors shows up in the reported offsets.
  constexpr uint64_t START = 1024, SIZE = 1ull << 24;
  sparse_disk made;
  made.capacity = START + SIZE;
  write_disk_label(made, {{START, SIZE}});
  const pdp_t h = formatted_header(START, SIZE, 64, 0);
  write_header(made, h);
  ASSERT_GT(h.data_off, 8 * 2048u) << "several large requests";
  // The first sector after the last 16-sector step that touches the system area, which is data_off
  // rounded up to a multiple of 16: a data_off of 100 would give 112. The read test may read up to
  // here and no further.
  const uint64_t last_step_end = (uint64_t{h.data_off} + 15) / 16 * 16;
  struct row {
    const char* what;
    std::vector<uint64_t> bad;  // sectors of the partition that cannot be read
    int64_t reported;           // first sector of the step reported, -1 none
  };
  // Expected values round the bad sector down to its step: sector 40 gives 40 / 16 * 16 = 32,
  // sector 2047 gives 2032, while 2048 opens a new step and a new request. In rows with two bad
  // sectors the lower one counts, whatever order they are listed in. The index area takes one
  // sector for every 512 clusters, rounded up.
  const row rows[] = {
      {"healthy", {}, -1},
      {"first sector", {0}, 0},
      {"header sector's step", {40}, 32},
      {"index area", {h.index_off + 5}, static_cast<int64_t>((h.index_off + 5) / 16 * 16)},
      {"a request's last sector", {2047}, 2032},
      {"the next request's first", {2048}, 2048},
      {"two bad, the first counts",
       {h.dir_off + 700, h.dir_off + 9000},
       static_cast<int64_t>((h.dir_off + 700) / 16 * 16)},
      {"directory and index area, the directory counts",
       {h.index_off + 5, h.dir_off + 9000},
       static_cast<int64_t>((h.dir_off + 9000) / 16 * 16)},
      {"index area's last sector",
       {h.index_off + (h.total_clus + 511) / 512 - 1},
       static_cast<int64_t>((h.index_off + (h.total_clus + 511) / 512 - 1) / 16 * 16)},
      {"last system sector", {h.data_off - 1u}, static_cast<int64_t>((h.data_off - 1u) / 16 * 16)},
      {"past the last step", {last_step_end}, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row starts from an unmounted core and a new copy of the prepared disk, because a mount
    // that finds an error saves the flag in the header.
    reset_core_state();
    disks = {made};
    // The rows count sectors from the start of the partition, the disk from its own start:
    // partition sector 40 is disk sector 1064.
    for (uint64_t b : r.bad) disks[0].bad_reads.push_back({START + b, START + b});
    // Made after disks is filled and gone at the end of the row, before the next row replaces the
    // vector it points to.
    memory_disk_binding binding(&disks);
    print_capture out;
    ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
    pdp_t* p = get_pdp(0, 0);
    if (r.reported < 0) {
      EXPECT_EQ(p->error_flag, 0u);
      EXPECT_FALSE(out.contains("disk access io error")) << out.text();
      // Steps of 16 sectors would need data_off / 16 calls. The bound allows one call for each
      // 2048 sectors and eight more for the rest of the mount.
      EXPECT_LE(binding.read_calls(), static_cast<int>(h.data_off / 2048 + 8)) << "large requests";
    } else {
      EXPECT_EQ(p->error_flag, ERROR_FLAG_IO);
      EXPECT_TRUE(out.contains("disk access io error : disk 0, part 0, offset " +
                               std::to_string(START + r.reported) + ",  error 2\n"))
          << out.text();
      // The first and the last occurrence coincide, so the message appears once even in the rows
      // with two bad sectors.
      EXPECT_EQ(out.text().find("disk access io error"), out.text().rfind("disk access io error"))
          << "one report";
      EXPECT_TRUE(out.contains("qv_fs_mount, old error flag 0, new error flag 15.\n")) << out.text();
    }
  }
}

TEST_F(MemoryMountTest, ReadErrorInRecordingsIsReportedButKeepsTheFlag) {
  bind({make_test_disk(2, 0)});
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);
  pdp_t* p0 = get_pdp(0, 0);
  pdp_t* p1 = get_pdp(0, 1);
  // A sector in the third cluster behind the reserved ones, where recordings lie. The number is
  // counted from the start of the disk, as read_block expects, so the report has to find partition
  // 1 from the sector alone.
  const uint64_t recording = p1->start_sector + p1->data_off +
                             static_cast<uint64_t>(p1->rev_clus + 2) * p1->sec_pre_clus;
  disks[0].bad_reads.push_back({recording, recording});
  print_capture out;
  EXPECT_EQ(read_block(0, recording), nullptr);
  EXPECT_EQ(out.text(),
            "disk access io error : disk 0, part 1, offset " + std::to_string(recording) + ",  error 2\n");
  // A bad sector among the recordings is reported without taking the partition out of use. Neither
  // flag changes, since one lost sector leaves the other recordings readable.
  EXPECT_EQ(p1->error_flag, 0u);
  EXPECT_EQ(p0->error_flag, 0u);
  // Inside the reserved clusters the partition is marked, then silent.
  const uint64_t reserved = p1->start_sector + p1->data_off + 5;
  disks[0].bad_reads.push_back({reserved, reserved});
  EXPECT_EQ(read_block(0, reserved), nullptr);
  EXPECT_EQ(p1->error_flag, ERROR_FLAG_IO);
  out.clear();
  EXPECT_EQ(read_block(0, reserved), nullptr);
  EXPECT_EQ(out.text(), "");
}

// Every failing sector is noted once, not only a partition's first, with
// its absolute sector number in full past 2^32 sectors (2 TiB).
TEST_F(MemoryMountTest, EveryFailingSectorIsNotedOnceWithItsWholeNumber) {
  bind({make_test_disk(1, 0)});
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  pdp_t* p = get_pdp(0, 0);
  const uint64_t data = p->start_sector + p->data_off + uint64_t{p->rev_clus + 2} * p->sec_pre_clus;
  print_capture out;
  report_io_error(0, p->start_sector + 40, IO_KIND_READ);  // the system area: the flag is set
  report_io_error(0, data, IO_KIND_READ);
  report_io_error(0, data + 9, IO_KIND_READ);
  // The same sector as two calls before. It adds no line to the expected text, so five reports
  // give four messages.
  report_io_error(0, data, IO_KIND_READ);
  // Moves the mounted partition up by 2^33 sectors in memory, without a disk of that size. The
  // next sector number no longer fits 32 bits and would be printed cut short if it passed through
  // a 32-bit variable.
  p->start_sector += uint64_t{1} << 33;
  report_io_error(0, p->start_sector + p->data_off + 7, IO_KIND_WRITE);
  // The first line subtracts the 2^33 again because that error was reported before the move. Reads
  // end in error 2, the write in error 1.
  EXPECT_EQ(out.text(), "disk access io error : disk 0, part 0, offset " +
                            std::to_string(p->start_sector - (uint64_t{1} << 33) + 40) +
                            ",  error 2\n"
                            "disk access io error : disk 0, part 0, offset " +
                            std::to_string(data) +
                            ",  error 2\n"
                            "disk access io error : disk 0, part 0, offset " +
                            std::to_string(data + 9) +
                            ",  error 2\n"
                            "disk access io error : disk 0, part 0, offset " +
                            std::to_string(p->start_sector + p->data_off + 7) + ",  error 1\n");
}

TEST_F(MemoryMountTest, ErrorsBeyondEveryPartitionChangeNothing) {
  bind({make_test_disk(1, 0)});
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  pdp_t* p = get_pdp(0, 0);
  print_capture out;
  // Five partition lengths into a disk with a single partition, then a disk number without a
  // mounted partition: with no owner for the sector there is no flag to set and no message.
  report_io_error(0, TEST_PART_SECTORS * 5, IO_KIND_WRITE);
  report_io_error(7, 40, IO_KIND_READ);
  EXPECT_EQ(p->error_flag, 0u);
  EXPECT_EQ(out.text(), "");
}

TEST_F(MemoryMountTest, ThirtyThirdPartitionFindsNoSlot) {
  std::vector<sparse_disk> made;
  // Nine disks of four partitions make 36 for 32 slots. Disks 0 to 7 fill the table in order, so
  // 7.3 takes the last slot and 8.0 is the first to find none.
  for (uint32_t d = 0; d < 9; ++d) made.push_back(make_test_disk(4, d));
  bind(std::move(made));
  print_capture out;
  int mounted = 0;
  for (int d = 0; d < 9; ++d) {
    for (int part = 0; part < 4; ++part) {
      if (qv_fs_mount(d, part) == 0) ++mounted;
    }
  }
  EXPECT_EQ(mounted, 32);
  EXPECT_NE(get_pdp(7, 3), nullptr);
  EXPECT_EQ(get_pdp(8, 0), nullptr);
  EXPECT_TRUE(out.contains("get_empty_driver failed!!!!!!!!!!!!!\n"));
}

// Three partitions of one type: end_time1 10:00, 12:00, 11:00 and
// start_time1 09:00, 11:30, 10:30.
TEST_F(MemoryMountTest, WorkDriverIsTheNewestAndTheRingRunsByStartTime) {
  bind({make_test_disk(3, 0)});
  const uint32_t ends[] = {at(10, 0), at(12, 0), at(11, 0)};
  const uint32_t starts[] = {at(9, 0), at(11, 30), at(10, 30)};
  for (int part = 0; part < 3; ++part) {
    // The times go into the headers before each mount. The work driver is then chosen by the
    // largest end_time1, here partition 1 with 12:00.
    edit_header(0, part, [&](pdp_t& h) {
      h.start_time1 = starts[part];
      h.end_time1 = ends[part];
    });
    ASSERT_EQ(qv_fs_mount(0, part), QV_OK);
  }
  print_capture out;
  ASSERT_EQ(build_type_chain(0), 0);
  pdp_t* p0 = get_pdp(0, 0);
  pdp_t* p1 = get_pdp(0, 1);
  pdp_t* p2 = get_pdp(0, 2);
  EXPECT_EQ(g_work_driver[0], p1);
  EXPECT_TRUE(is_work_driver(p1));
  // From the work driver the ring goes on to the earliest start and rises from there: 11:30, then
  // 09:00, 10:30 and back to 11:30. The prev links are checked one by one, as they must give the
  // same ring backwards.
  EXPECT_EQ(p1->next_driver, p0);
  EXPECT_EQ(p0->next_driver, p2);
  EXPECT_EQ(p2->next_driver, p1);
  EXPECT_EQ(p1->prev_driver, p2);
  EXPECT_EQ(p2->prev_driver, p0);
  EXPECT_EQ(p0->prev_driver, p1);
  EXPECT_EQ(out.text(), "");
}

TEST_F(MemoryMountTest, EqualEndTimesKeepTheLowerSlotAsWorkDriver) {
  bind({make_test_disk(2, 0)});
  for (int part = 0; part < 2; ++part) {
    edit_header(0, part, [](pdp_t& h) { h.end_time1 = at(10, 0); });
  }
  // Mounted in reverse, so that slot order and partition order disagree. The tie then shows that
  // the slot decides: partition 1 wins because it lies in slot 0.
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);  // slot 0
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);  // slot 1
  ASSERT_EQ(build_type_chain(0), 0);
  EXPECT_EQ(g_work_driver[0], &g_drivers[0]);
  EXPECT_EQ(g_drivers[0].part, 1u);
}

TEST_F(MemoryMountTest, TypesGetTheirOwnRings) {
  bind({make_test_disk(3, 0)});
  edit_header(0, 1, [](pdp_t& h) { h.type = 5; });
  for (int part = 0; part < 3; ++part) ASSERT_EQ(qv_fs_mount(0, part), QV_OK);
  print_capture out;
  build_all_chains();
  EXPECT_EQ(g_work_driver[5], get_pdp(0, 1));
  // A ring of one partition points to itself rather than to null, so code that follows next_driver
  // needs no special case for it.
  EXPECT_EQ(get_pdp(0, 1)->next_driver, get_pdp(0, 1));
  EXPECT_EQ(get_pdp(0, 0)->next_driver, get_pdp(0, 2));
  EXPECT_FALSE(out.contains("none type 0 driver!\n"));
  EXPECT_FALSE(out.contains("none type 5 driver!\n"));
  EXPECT_TRUE(out.contains("none type 1 driver!\n"));
  EXPECT_TRUE(out.contains("none type 36 driver!\n"));
}

TEST_F(MemoryMountTest, UnmountFreesTheSlotOnlyOnce) {
  bind({make_test_disk(1, 0)});
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  build_type_chain(0);
  // Unmounting also clears the work driver that pointed to the slot; otherwise g_work_driver would
  // lead to a free slot. The second call finds no mounted partition and fails.
  EXPECT_EQ(unmount_partition(0, 0), QV_OK);
  EXPECT_EQ(get_pdp(0, 0), nullptr);
  EXPECT_EQ(g_work_driver[0], nullptr);
  EXPECT_EQ(unmount_partition(0, 0), qv_code(VOL_MOUNT_FAILED));
}

TEST_F(MemoryMountTest, DriverInformationOfAPartition) {
  bind({make_test_disk(1, 0)});
  edit_header(0, 0, [](pdp_t& h) {
    h.type = 2;
    h.start_time1 = at(9, 0);
    h.end_time1 = at(10, 0);
  });
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  uint32_t info[DRIVER_INFO_WORDS];
  print_capture out;
  ASSERT_EQ(qv_get_driver_info(0, 0, info), QV_OK);
  const pdp_t* p = get_pdp(0, 0);
  // Word 0 is the partition's type and word 4 its end_time1. Word 2 counts sections: 2 here, and 3
  // in the next test, whose header has one collision entry.
  EXPECT_EQ(info[0], 2u);
  EXPECT_EQ(info[1], 0u);
  EXPECT_EQ(info[2], 2u);
  // Nothing recorded: the cleared section 0 still counts and lowers word 3.
  EXPECT_EQ(info[3], 0u);
  EXPECT_EQ(info[4], at(10, 0));
  EXPECT_EQ(info[5], 0u);
  // Clusters of 64 sectors turned into MiB, 2048 sectors each, so 32 clusters make one MiB. Word 9
  // is the same sum with one cluster less.
  EXPECT_EQ(info[8], p->total_clus * 64u / 2048);
  EXPECT_EQ(info[9], (p->total_clus - 1) * 64u / 2048);
  EXPECT_EQ(info[10], 0u);
  EXPECT_EQ(info[11], 0xFFFFFFFFu);
  // The failed index lookup is printed, yet the call returns QV_OK with the other words filled in.
  EXPECT_EQ(out.text(), "qv_get_driver_info disk number(0) to index (0) failed!!!!!\n");
  EXPECT_EQ(qv_get_driver_info(0, 1, info), qv_code(VOL_BAD_ARGUMENT));
}

// A partition whose start_time2 is 0 but whose sections below the head
// count: word 6 takes the earliest of them instead of staying 0.
TEST_F(MemoryMountTest, DriverInformationWordSixStartsUnset) {
  bind({make_test_disk(1, 0)});
  pdp_t h = test_header(disks[0], 0);
  h.start_time1 = at(9, 0);
  h.end_time1 = at(10, 0);
  h.current_cluster = h.rev_clus + 10;
  h.collision_count = 1;
  write_header(disks[0], h);
  const uint32_t collision = h.rev_clus + 5;
  write_collisions(disks[0], h, {collision});
  // One directory item for each cluster from the first unreserved one up to the head. The five
  // before the collision start at 09:00:00 to 09:00:04, the six from it on at 08:00:00 to
  // 08:00:05, and each ends one second later, so the section further along the disk holds the
  // older times.
  for (uint32_t c = h.rev_clus; c <= h.current_cluster; ++c) {
    const uint32_t start = c < collision ? at(9, 0, c - h.rev_clus) : at(8, 0, c - collision);
    write_dir_item(disks[0], h, c, single_cluster_item(c, start, start + 1));
  }
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  uint32_t info[DRIVER_INFO_WORDS];
  print_capture out;
  ASSERT_EQ(qv_get_driver_info(0, 0, info), QV_OK);
  // Sections 0 (09:00:00 .. 09:00:05) and 1 (08:00:00 .. 08:00:06) both
  // begin below the head; section 2 is empty and does not count.
  EXPECT_EQ(info[2], 3u);
  // Word 6 is the earliest start of the two sections and word 7 the latest end, 09:00:05 from
  // section 0. Words 3 and 4 still give the header's own start_time1 and end_time1.
  EXPECT_EQ(info[6], at(8, 0, 0));
  EXPECT_EQ(info[7], at(9, 0, 5));
  EXPECT_EQ(info[3], at(9, 0));
  EXPECT_EQ(info[4], at(10, 0));
}

// ---- Start-up through the disk library and image files ----

TEST_F(MountTest, StartUpWithoutDisksFindsNothingUsable) {
  temp_dir dir;
  sparse_disk blank;
  blank.capacity = 64;
  // An image of 64 empty sectors without a disk label. It is named as a drive but not counted as a
  // disk, so start-up goes through its whole course with nothing to mount.
  save_image(blank, dir.file("blank.img"));
  setenv("SEKTAL_DRIVES", dir.file("blank.img").c_str(), 1);
  print_capture out;
  // Starts at -1 so that the 0 expected below must have been written by start-up, even though the
  // call fails.
  int mounted = -1;
  const uint32_t shutdown = 0;
  EXPECT_EQ(qv_file_sys_init(&mounted, &shutdown), qv_code(VOL_NOTHING_USABLE));
  unsetenv("SEKTAL_DRIVES");
  EXPECT_EQ(mounted, 0);
  EXPECT_TRUE(out.contains("g_disk_num = 0\n"));
  for (int t = 0; t < PARTITION_TYPES; ++t) {
    EXPECT_TRUE(out.contains("none type " + std::to_string(t) + " driver!\n")) << t;
  }
}

TEST_F(MountTest, StartUpMountsEveryDiskAndCountsUsableTypes) {
  std::vector<sparse_disk> made{make_test_disk(2, 0), make_test_disk(3, 1)};
  pdp_t h = test_header(made[1], 1);
  h.type = 1;  // mounted, not counted
  write_header(made[1], h);
  put_u32(made[1].sector(TEST_PART_SECTORS * 2 + 34), ph::MAGIC, 0);  // 1.2 fails
  image_drives drives(made);
  print_capture out;
  int mounted = 0;
  const uint32_t shutdown = 0;
  EXPECT_EQ(qv_file_sys_init(&mounted, &shutdown), QV_OK);
  // Five partitions less two: 1.1 has a type that is not counted, though get_pdp finds it mounted,
  // and 1.2 has no valid magic. That leaves 0.0, 0.1 and 1.0.
  EXPECT_EQ(mounted, 3);
  EXPECT_NE(get_pdp(1, 1), nullptr);
  EXPECT_EQ(get_pdp(1, 2), nullptr);
  // The capacity lines number the disks from 1, the mount lines below from 0, so "DISK:2" and
  // "disk 1:" are the same disk.
  EXPECT_TRUE(out.contains("g_disk_num = 2\nDISK:1, capa:200000\nDISK:2, capa:300000\n")) << out.text();
  EXPECT_TRUE(
      out.contains("disk 1:\npartition 0:\npartition 1:\npartition 2:\n"
                   "temp sec check flag error\nmount qvfs partition failed.\n"));
  EXPECT_TRUE(out.contains("qv_file_sys_init() end============================\n\n"));
}

TEST_F(MountTest, UnreadableTableSkipsTheDiskWithoutWriting) {
  std::vector<sparse_disk> made{make_test_disk(1, 0), make_test_disk(1, 1)};
  put_u32(made[1].sector(30), 48, 0);  // table state 0: no partitions
  image_drives drives(made);
  print_capture out;
  int mounted = 0;
  // The second disk's table is refused, but start-up goes on and succeeds with the first disk. The
  // shutdown pointer may be null.
  EXPECT_EQ(qv_file_sys_init(&mounted, nullptr), QV_OK);
  EXPECT_EQ(mounted, 1);
  EXPECT_TRUE(out.contains("disk 1:\nread qvfs partitions failed.\n"));
}

TEST_F(MountTest, StartUpTwiceGivesTheSameResultAndRefusesOldHandles) {
  std::vector<sparse_disk> made{make_test_disk(2, 0)};
  image_drives drives(made);
  int mounted = 0;
  std::string first;
  {
    // A scope of its own ends this capture before the next one begins, so the second start-up's
    // text can be compared with the first as a whole.
    print_capture out;
    ASSERT_EQ(qv_file_sys_init(&mounted, nullptr), QV_OK);
    first = out.text();
  }
  const uint32_t generation = fs_generation();
  file_rec* handle = alloc_file_rec();
  ASSERT_NE(handle, nullptr);
  // A record with a mode other than 0 counts as open. The handle check passes now without
  // printing, which the comparison with first below also relies on.
  handle->mode = 2;
  print_capture out;
  EXPECT_TRUE(check_file_handle(handle, SRC_FILE, 1));
  ASSERT_EQ(qv_file_sys_init(&mounted, nullptr), QV_OK);
  EXPECT_EQ(mounted, 2);
  EXPECT_EQ(out.text(), first);
  // Each start-up raises the generation by one. A handle from before is refused afterwards even
  // though its pointer still leads to a record.
  EXPECT_EQ(fs_generation(), generation + 1);
  EXPECT_EQ(handle->mode, 0) << "start-up frees every record";
  out.clear();
  EXPECT_FALSE(check_file_handle(handle, SRC_FILE, 1));
}
}  // namespace
