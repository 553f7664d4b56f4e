// Time sections, header saves and the writer's side of the partition ring,
// on partition records of a small in-memory disk.
#include <gtest/gtest.h>

#include <memory>

#include "common/le.h"
#include "file/dir.h"
#include "file/file_rec.h"
#include "file/file_write.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/sections.h"

namespace ph = partition_header;

namespace {
// Checks how a partition record splits its clusters into time sections, saves its header, moves
// its write head and hands recording on to another partition, all on disks held in memory. A test
// may first write an altered header to disks[0]; it then mounts the partition and calls a core
// function on the mounted record. Header edits must reach the disk before the mount, whereas
// fields of the mounted record are set directly afterwards. Clock, adapter flag and core state are
// global, so the fixture sets them up before each test. Times come from at(), which fixes the day
// and leaves only the time of day to vary.
uint32_t at(unsigned hour, unsigned minute, unsigned second = 0) {
  return pack_time(11, 3, 14, hour, minute, second);
}

// The clock hook is a plain function that carries no state of its own, so the time it reports is
// kept here. SetUp puts it at 15:00, which is why the partition switch tests expect at(15, 0) as
// the new start time.
uint32_t g_now;
uint32_t fixed_clock() { return g_now; }

class SectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disks.push_back(make_test_disk(2, 0));
    binding = std::make_unique<memory_disk_binding>(&disks);
    reset_core_state();
    g_now = at(15, 0);
    set_fs_clock(fixed_clock);
    // Tests begin outside adapter mode, because the mode changes both the time check and the
    // partition switch. A test that needs it turns it on after this point, and TearDown sets the
    // flag to 1 again.
    set_fs_adapt(0);
  }
  void TearDown() override {
    set_fs_clock(nullptr);
    set_fs_adapt(1);
  }

  // Mounts partition part after giving its clusters first..last the start
  // times given by time_of(c) (one-second clusters).
  template <typename TimeOf>
  pdp_t* mount_with_items(int part, uint32_t first, uint32_t last, TimeOf time_of) {
    // The header is read back from the disk here, so the items are placed by whatever header was
    // written last. A test that alters the header has to write it before calling this.
    const pdp_t h = test_header(disks[0], part);
    // Both ends are included, so first == last writes exactly one item. Each item ends one second
    // after its start: a cluster starting at 10:00:04 ends at 10:00:05, and the section end times
    // expected below rely on that.
    for (uint32_t c = first; c <= last; ++c) {
      write_dir_item(disks[0], h, c, single_cluster_item(c, time_of(c), time_of(c) + 1));
    }
    // A fatal ASSERT is only allowed in functions returning void, so a failed mount is recorded
    // here and the test still goes on with the pointer from get_pdp.
    EXPECT_EQ(qv_fs_mount(0, part), QV_OK);
    return get_pdp(0, part);
  }

  void edit_header(int part, void (*edit)(pdp_t&)) {
    pdp_t h = test_header(disks[0], part);
    edit(h);
    write_header(disks[0], h);
  }

  // Members are destroyed in reverse order, so binding, which was given the address of this
  // vector, goes first. Swapping the two declarations would leave the binding pointing at a
  // destroyed vector during teardown.
  std::vector<sparse_disk> disks;
  std::unique_ptr<memory_disk_binding> binding;
};

struct expected_section {
  uint32_t start_cluster, end_cluster, start_time, end_time;
};

void expect_sections(const pdp_t* p, const std::vector<expected_section>& want) {
  // A record with n collisions has n + 2 entries, since each collision adds one to the pair for
  // sections 1 and 2: none gives 2, three give 5. The size is checked first so that the loop
  // compares only entries that are in use. A failure here leaves this helper but not the calling
  // test.
  ASSERT_EQ(p->collision_count + 2, want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const time_section& s = p->sections[i];
    EXPECT_EQ(s.owner, p) << i;
    EXPECT_EQ(s.start_cluster, want[i].start_cluster) << "section " << i;
    EXPECT_EQ(s.end_cluster, want[i].end_cluster) << "section " << i;
    EXPECT_EQ(s.start_time, want[i].start_time) << "section " << i;
    EXPECT_EQ(s.end_time, want[i].end_time) << "section " << i;
  }
}

TEST_F(SectionsTest, EmptyPartitionHasTwoClearedSections) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  expect_sections(p, {{0, 0, 0, 0}, {0, 0, 0, 0}});
}

// Head at rev+20, collisions at rev+5 and rev+12 in section 1 and rev+400
// in section 2 (from rev+276 to rev+500).
TEST_F(SectionsTest, BuildSplitsSectionOneAndTwoAtTheCollisions) {
  const pdp_t h0 = test_header(disks[0], 0);
  const uint32_t r = h0.rev_clus;
  pdp_t h = h0;
  // The head at r + 20 ends section 1, and section 2 starts 256 clusters further on, at r + 276.
  // Two of the three collisions fall before the head and one inside section 2, so the record
  // splits into 3 + 2 entries.
  h.current_cluster = r + 20;
  h.start_time1 = at(10, 0);
  h.end_time1 = at(10, 20);
  h.start_cluster2 = r + 276;
  h.end_cluster2 = r + 500;
  h.start_time2 = at(8, 0);
  h.end_time2 = at(9, 30);
  h.collision_count = 3;
  write_header(disks[0], h);
  write_collisions(disks[0], h, {r + 5, r + 12, r + 400});
  // Each stretch between collisions gets its own hour or minute, so a boundary placed one cluster
  // off would show up as a wrong time. The seconds follow the cluster number, as in at(9, 50, 11)
  // for r + 11.
  auto time_of = [r](uint32_t c) {
    if (c < r + 5) return at(10, 0, c - r);
    if (c < r + 12) return at(9, 50, c - r);
    if (c <= r + 20) return at(10, 10, c - r);
    if (c < r + 400) return at(8, 0, (c - r) % 60);
    return at(7, 0, (c - r) % 60);
  };
  pdp_t* p = mount_with_items(0, r, r + 500, time_of);
  // The head lies in the last piece of section 1. Two collisions precede it there, so its index is
  // 2.
  EXPECT_EQ(p->current_section, 2);
  // Inner boundaries take their times from the directory items: r + 4 ends at 10:00:05 and r + 5
  // starts at 9:50:05. The head's piece also ends with its item, at 10:10:21, not at the 10:20 of
  // the header. Only the last piece of section 2 ends with a header value, 9:30, although its
  // items lie at 7:00. Its first piece starts with the item of r + 276, 8:00:36, and not with
  // start_time2.
  expect_sections(p, {
                         {r, r + 4, at(10, 0), at(10, 0, 5)},
                         {r + 5, r + 11, at(9, 50, 5), at(9, 50, 12)},
                         {r + 12, r + 20, at(10, 10, 12), at(10, 10, 21)},
                         {r + 276, r + 399, time_of(r + 276), time_of(r + 399) + 1},
                         {r + 400, r + 500, time_of(r + 400), at(9, 30)},
                     });
}

TEST_F(SectionsTest, WithoutSectionTwoTheLastEntryIsCleared) {
  const uint32_t r = test_header(disks[0], 0).rev_clus;
  pdp_t h = test_header(disks[0], 0);
  h.current_cluster = r + 9;
  // The header says 10:00 while the items start at 12:00. The first entry is expected to start at
  // 10:00, which shows that its start comes from start_time1, whereas the other times come from
  // the items.
  h.start_time1 = at(10, 0);
  h.collision_count = 1;
  write_header(disks[0], h);
  write_collisions(disks[0], h, {r + 4});
  pdp_t* p = mount_with_items(0, r, r + 9, [r](uint32_t c) { return at(12, 0, c - r); });
  EXPECT_EQ(p->current_section, 1);
  // One collision at r + 4 gives the two pieces r to r + 3 and r + 4 to r + 9. The entry for
  // section 2 is still counted and stays zero, so the list has three entries.
  expect_sections(
      p, {{r, r + 3, at(10, 0), at(12, 0, 4)}, {r + 4, r + 9, at(12, 0, 4), at(12, 0, 10)}, {0, 0, 0, 0}});
}

TEST_F(SectionsTest, SavePdpWritesHeaderAndChangedCollisionList) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  p->current_cluster = 77;
  p->collision_count = 1;
  p->collision_list[0] = 60;
  p->collision_changed = 1;
  // The counter is cleared after the mount so that only the sectors written by save_pdp are
  // counted.
  disks[0].writes = 0;
  print_capture out;
  EXPECT_EQ(save_pdp(p), 0);
  EXPECT_EQ(out.text(), "save_pdp, 0.0 -- 77 clus\n");
  EXPECT_EQ(p->collision_changed, 0);
  EXPECT_EQ(p->saved_cluster, 77u);
  EXPECT_EQ(p->index_sync_clus, 77u);
  // For partition 0 the header is sector 34 and the collision list sector 38. Both are looked up
  // on the disk right after the save, so the data must already be there when save_pdp returns.
  // SAVED_CLUSTER on the disk equals the new head, which means the field is updated before the
  // header is written.
  const uint8_t* header = disks[0].find(34);
  EXPECT_EQ(get_u32(header, ph::CURRENT_CLUSTER), 77u);
  EXPECT_EQ(get_u32(header, ph::SAVED_CLUSTER), 77u);
  EXPECT_EQ(get_u32(header, ph::MAGIC), ph::MAGIC_VALUE);
  EXPECT_EQ(get_u32(disks[0].find(38), 0), 60u);
  // One write for the header and one for the list. With collision_changed back at 0, the second
  // save below leaves the list sector alone.
  EXPECT_EQ(disks[0].writes, 2u);
  // Unchanged list: only the header.
  disks[0].writes = 0;
  EXPECT_EQ(save_pdp(p), 0);
  EXPECT_EQ(disks[0].writes, 1u);
}

TEST_F(SectionsTest, SavePdpReportsSectorsItCannotObtainOrWrite) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  // The buffers are reset before sector 34 turns bad, so that the save has to fetch the header
  // from the disk and meets the failing read.
  init_buffers();
  disks[0].bad_reads.push_back({34, 34});
  print_capture out;
  EXPECT_EQ(save_pdp(p), VOL_NO_SECTOR);
  disks[0].bad_reads.clear();
  p->collision_changed = 1;
  // With a capacity of 38 the last sector is 37, so the header at 34 can still be written and only
  // the list at 38 fails.
  disks[0].capacity = 38;  // the collision sector can no longer be written
  EXPECT_NE(save_pdp(p), 0);
  EXPECT_EQ(p->collision_changed, 1) << "the next save retries the list";
}

TEST_F(SectionsTest, CollisionAtTheHeadSplitsTheCurrentSection) {
  const uint32_t r = test_header(disks[0], 0).rev_clus;
  pdp_t h = test_header(disks[0], 0);
  h.current_cluster = r + 9;
  h.start_time1 = at(10, 0);
  write_header(disks[0], h);
  pdp_t* p = mount_with_items(0, r, r + 9, [r](uint32_t c) { return at(10, 0, c - r); });
  print_capture out;
  // The second argument closes the current section and the third opens the next one. The message
  // names the head, r + 9, but the list stores r + 10, the first cluster that will carry the new
  // time.
  set_collision(p, at(10, 0, 10), at(9, 0));
  EXPECT_EQ(out.text(), "Set new collision at cluster " + std::to_string(r + 9) + " in work driver\n");
  EXPECT_EQ(p->collision_count, 1u);
  EXPECT_EQ(p->current_section, 1);
  EXPECT_EQ(p->collision_list[0], r + 10);
  EXPECT_EQ(p->collision_changed, 1);
  EXPECT_EQ(p->sections[0].end_cluster, r + 9);
  EXPECT_EQ(p->sections[0].end_time, at(10, 0, 10));
  EXPECT_EQ(p->sections[1].start_cluster, r + 10);
  EXPECT_EQ(p->sections[1].start_time, at(9, 0));
}

TEST_F(SectionsTest, The129thCollisionIsNotRecorded) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  p->current_cluster = p->rev_clus;
  for (int i = 0; i < MAX_COLLISIONS; ++i) {
    set_collision(p, at(10, 0), at(9, 0));
    // Moving the head on gives each collision a cluster of its own. Every accepted one also raises
    // current_section by one, so it stands at 128 after the loop, and the next call must leave the
    // count as it is.
    ++p->current_cluster;
  }
  EXPECT_EQ(p->collision_count, 128u);
  EXPECT_EQ(p->current_section, 128);
  print_capture out;
  set_collision(p, at(10, 0), at(9, 0));
  EXPECT_EQ(p->collision_count, 128u);
  EXPECT_TRUE(
      out.contains("Too many time collisions in work driver, new collision will not be processed!!!!!!!\n"));
}

TEST_F(SectionsTest, AdvanceSavesEvery512ClustersOrWhenTheListChanged) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  p->total_clus = 100000;  // room for the head numbers below, in memory only
  p->current_cluster = 499;
  p->saved_cluster = 400;
  print_capture out;
  // 511 is only 111 past the last save at 400, so this save is due to the rule that the cluster
  // modulo 512 equals 511.
  advance_write_head(p, 511);
  EXPECT_EQ(out.text(), "save_pdp, 0.0 -- 511 clus\n");
  out.clear();
  advance_write_head(p, 512);
  EXPECT_EQ(out.text(), "");
  // 1022 just misses both rules: it is 511 past the save at 511, and modulo 512 it gives 510. One
  // cluster later both apply.
  advance_write_head(p, 1022);
  EXPECT_EQ(out.text(), "");
  advance_write_head(p, 1023);  // 1023 mod 512 = 511
  EXPECT_EQ(out.text(), "save_pdp, 0.0 -- 1023 clus\n");
  out.clear();
  advance_write_head(p, 1535);  // 512 past the save (and mod 511)
  advance_write_head(p, 1600);
  EXPECT_EQ(out.text(), "save_pdp, 0.0 -- 1535 clus\n");
  // 1601 is only 66 past the save at 1535 and gives 65 modulo 512, so the changed list alone
  // causes this save.
  p->collision_changed = 1;
  advance_write_head(p, 1601);
  EXPECT_TRUE(out.contains("save_pdp, 0.0 -- 1601 clus\n"));
  EXPECT_EQ(p->status, 0u) << "a written partition is open";
}

TEST_F(SectionsTest, AdvanceMovesOrDropsSectionTwo) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  p->total_clus = 100000;
  // Neither 4743 nor 4745 is 512 past 4700 or gives 511 modulo 512, so no save message mixes with
  // the output compared below.
  p->saved_cluster = 4700;
  p->start_cluster2 = 1000;
  p->end_cluster2 = 5000;
  p->start_time2 = at(8, 0);
  p->end_time2 = at(9, 0);
  p->current_cluster = 4742;
  print_capture out;
  // Section 2 is kept 256 clusters ahead of the head: 4743 + 256 = 4999, which is still within its
  // end at 5000. For 4745 the result would be 5001, past the end, so the whole section is cleared,
  // times included.
  advance_write_head(p, 4743);
  EXPECT_EQ(p->start_cluster2, 4999u);
  EXPECT_EQ(out.text(), "");
  p->current_cluster = 4744;
  advance_write_head(p, 4745);
  EXPECT_EQ(out.text(), "pdp->start_cluster2 SET TO 0\n");
  EXPECT_EQ(p->start_cluster2, 0u);
  EXPECT_EQ(p->end_cluster2, 0u);
  EXPECT_EQ(p->start_time2, 0u);
  EXPECT_EQ(p->end_time2, 0u);
}

TEST_F(SectionsTest, AdvanceDeletesTheOldCollisionItReaches) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  p->total_clus = 100000;
  p->current_cluster = 100;
  p->saved_cluster = 100;
  p->collision_count = 2;
  p->current_section = 0;
  p->collision_list[0] = 102;
  p->collision_list[1] = 300;
  // Two collisions mean four entries. Starting entry i at 100 * i makes it visible which entry was
  // removed and how the rest moved.
  for (uint32_t i = 0; i < 4; ++i) {
    p->sections[i].start_cluster = 100 * i;
    p->sections[i].end_cluster = 100 * i + 50;
  }
  print_capture out;
  // The head stops one short of the collision at 102, so nothing is deleted yet. Reaching 102
  // removes that collision together with entry 1, and entries 2 and 3 move down to places 1 and 2.
  advance_write_head(p, 101);
  EXPECT_EQ(p->collision_count, 2u);
  advance_write_head(p, 102);
  EXPECT_TRUE(out.contains("Delete old collision at cluster 102 in work driver\n"));
  EXPECT_EQ(p->collision_count, 1u);
  EXPECT_EQ(p->collision_list[0], 300u);
  EXPECT_EQ(p->sections[1].start_cluster, 200u);
  EXPECT_EQ(p->sections[2].start_cluster, 300u);
  EXPECT_TRUE(out.contains("save_pdp, 0.0 -- 102 clus\n")) << "the list changed";
}

TEST_F(SectionsTest, SinglePartitionWrapsOntoItself) {
  const uint32_t r = test_header(disks[0], 0).rev_clus;
  pdp_t h = test_header(disks[0], 0);
  h.current_cluster = h.total_clus - 1;
  h.start_time1 = at(10, 0);
  h.end_time1 = at(11, 0);
  // The cycle is raised by one on the wrap and 0 is left out, so 255 is followed by 1.
  h.cycle = 255;
  write_header(disks[0], h);
  pdp_t* p = mount_with_items(0, h.total_clus - 1, h.total_clus - 1, [](uint32_t) { return at(11, 0); });
  build_type_chain(0);
  ASSERT_EQ(p->next_driver, p);
  print_capture out;
  switch_partition(p);
  EXPECT_TRUE(out.contains("only one driver or use g_fs_adapt\n"));
  EXPECT_EQ(p->cycle, 1) << "255 + 1 skips 0";
  EXPECT_EQ(p->status, 0u);
  // The head is placed one before the first usable cluster, so the next advance writes r. Section
  // 2 then starts 256 past the head, at r - 1 + 256 = r + 255, and runs to the old head at the end
  // of the partition.
  EXPECT_EQ(p->current_cluster, r - 1);
  EXPECT_EQ(p->start_cluster2, r + 255);
  EXPECT_EQ(p->end_cluster2, h.total_clus - 1);
  // The end of the old recordings is taken from the item on the last cluster, which ends at
  // 11:00:01, and not from the 11:00:00 in the header.
  EXPECT_EQ(p->end_time2, at(11, 0, 1));
  EXPECT_EQ(p->start_time1, at(15, 0));
  EXPECT_EQ(p->end_time1, at(15, 0));
  EXPECT_EQ(p->current_section, 0);
  EXPECT_EQ(p->sections[1].end_cluster, h.total_clus - 1);
  EXPECT_EQ(get_u32(disks[0].find(34), ph::CURRENT_CLUSTER), r - 1) << "saved";
  // The next written cluster starts section 1 afresh.
  write_dir_item(disks[0], *p, r, single_cluster_item(r, at(15, 0, 1), at(15, 0, 2)));
  // The item was written straight to the disk, so the buffers are reset for the advance to read
  // it. Section 1 then starts at that item's 15:00:01 and no longer at the clock's 15:00:00.
  init_buffers();
  advance_write_head(p, r);
  EXPECT_EQ(p->start_time1, at(15, 0, 1));
  EXPECT_EQ(p->sections[0].start_cluster, r);
}

TEST_F(SectionsTest, AdapterModeWrapsAndLeavesThePartitionClosed) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  // The second partition is mounted as well, yet in adapter mode the switch keeps partition 0 as
  // the work driver and leaves it closed.
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);
  build_type_chain(0);
  set_fs_adapt(1);
  print_capture out;
  switch_partition(p);
  EXPECT_TRUE(out.contains("only one driver or use g_fs_adapt\n"));
  EXPECT_EQ(p->status, ph::STATUS_CLOSED);
  EXPECT_EQ(g_work_driver[0], p);
}

TEST_F(SectionsTest, FullWorkDriverPassesRecordingToTheOldestPartition) {
  pdp_t h0 = test_header(disks[0], 0);
  h0.current_cluster = h0.total_clus - 1;
  h0.start_time1 = at(9, 0);
  h0.end_time1 = at(14, 0);
  write_header(disks[0], h0);
  pdp_t h1 = test_header(disks[0], 1);
  h1.current_cluster = h1.total_clus - 1;  // filled to its end earlier
  h1.start_time1 = at(7, 0);
  h1.end_time1 = at(8, 0);
  write_header(disks[0], h1);
  pdp_t* p = mount_with_items(0, h0.total_clus - 1, h0.total_clus - 1, [](uint32_t) { return at(14, 0); });
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);
  pdp_t* q = get_pdp(0, 1);
  build_type_chain(0);
  ASSERT_EQ(g_work_driver[0], p);
  ASSERT_EQ(p->next_driver, q);
  print_capture out;
  switch_partition(p);
  EXPECT_EQ(p->status, ph::STATUS_CLOSED);
  EXPECT_EQ(p->cycle, 1);
  // The closing partition takes its end from the item on its last cluster, one second after the
  // 14:00 in its header.
  EXPECT_EQ(p->end_time1, at(14, 0, 1));
  EXPECT_EQ(g_work_driver[0], q);
  EXPECT_EQ(q->status, 0u);
  // The next partition was full, so it starts over: its head goes before the first cluster, its
  // former recordings become section 2 with their old end of 8:00, and section 1 begins at the
  // clock's 15:00.
  EXPECT_EQ(q->current_cluster, q->rev_clus - 1);
  EXPECT_EQ(q->start_cluster2, 256u);
  EXPECT_EQ(q->end_cluster2, h1.total_clus - 1);
  EXPECT_EQ(q->end_time2, at(8, 0));
  EXPECT_EQ(q->start_time1, at(15, 0));
  EXPECT_EQ(q->collision_count, 0u);
  // The dump runs before and after the switch.
  const std::string& text = out.text();
  const size_t first = text.find("driver basic parameter:\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("driver basic parameter:\n", first + 1), std::string::npos);
}

TEST_F(SectionsTest, SwitchToAPartitionWithNewerRecordingsRecordsACollision) {
  pdp_t h0 = test_header(disks[0], 0);
  h0.current_cluster = h0.total_clus - 1;
  h0.start_time1 = at(9, 0);
  h0.end_time1 = at(10, 0);
  write_header(disks[0], h0);
  pdp_t h1 = test_header(disks[0], 1);
  h1.current_cluster = h1.rev_clus + 10;  // not full
  h1.start_time1 = at(8, 0);
  h1.end_time1 = at(16, 0);  // clock ran ahead on the other partition
  write_header(disks[0], h1);
  ASSERT_EQ(qv_fs_mount(0, 0), QV_OK);
  ASSERT_EQ(qv_fs_mount(0, 1), QV_OK);
  pdp_t* p = get_pdp(0, 0);
  pdp_t* q = get_pdp(0, 1);
  // Work driver by hand: the full partition is the one being written.
  g_work_driver[0] = p;
  p->next_driver = p->prev_driver = q;
  q->next_driver = q->prev_driver = p;
  print_capture out;
  switch_partition(p);
  EXPECT_EQ(g_work_driver[0], q);
  EXPECT_EQ(q->collision_count, 1u);
  // This partition was not full, so it keeps its head at rev_clus + 10 and recording would
  // continue at rev_clus + 11. The clock's 15:00 is earlier than the stored end of 16:00, so a
  // collision is recorded at that cluster.
  EXPECT_EQ(q->collision_list[0], q->rev_clus + 11);
  EXPECT_TRUE(out.contains("Set new collision at cluster " + std::to_string(q->rev_clus + 10)));
}

TEST_F(SectionsTest, WriterTimeCheck) {
  struct time_case {
    const char* what;
    int32_t frame;       // seconds from end_time1
    int32_t last_write;  // seconds from end_time1
    uint32_t cur_cluster;
    int adapt;
    int refused;
    bool collision;
  };
  // A file already on a cluster is checked against its own last write: frames from 10 s before to
  // 7200 s after pass, so with 12:00 the range is 11:59:50 to 14:00:00. A file with cur_cluster 0
  // is never refused in these rows; more than 10 s behind the partition it causes a collision
  // instead. Adapter mode turns off both the refusal and the collision.
  const time_case cases[] = {
      {"in time", 1, 0, 5, 0, 0, false},
      {"7200 s after the file's last write", 7200, 0, 5, 0, 0, false},
      {"7201 s after the file's last write", 7201, 0, 5, 0, 1, false},
      {"11 s before the file's last write", -11, 0, 5, 0, 1, false},
      {"10 s before, open file", -10, 0, 5, 0, 0, false},
      {"7201 s, file not yet on a cluster", 7201, 0, 0, 0, 0, false},
      {"7201 s in adapter mode", 7201, 0, 5, 1, 0, false},
      {"new file 11 s older than the partition", -11, -11, 0, 0, 0, true},
      {"new file 10 s older than the partition", -10, -10, 0, 0, 0, false},
      {"new file 11 s older in adapter mode", -11, -11, 0, 1, 0, false},
  };
  for (const time_case& c : cases) {
    reset_core_state();
    pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
    p->current_cluster = p->rev_clus + 3;
    p->end_time1 = at(12, 0);
    set_fs_adapt(c.adapt);
    file_rec file{};
    file.cur_cluster = c.cur_cluster;
    file.last_write_time = time_add(p->end_time1, c.last_write);
    const uint32_t t = time_add(p->end_time1, c.frame);
    set_repeat_counter(9);
    print_capture out;
    EXPECT_EQ(check_write_time(p, &file, t), c.refused) << c.what;
    EXPECT_EQ(p->collision_count, c.collision ? 1u : 0u) << c.what;
    // No frame offset in the table is 0, so each frame falls in another second than end_time1 and
    // the counter drops from 9 to 0, even when the frame is refused.
    EXPECT_EQ(get_repeat_counter(), 0) << c.what;
    if (c.refused) {
      EXPECT_EQ(p->end_time1, at(12, 0)) << c.what;
    } else {
      // An accepted frame sets both times even if it is older: at -10 s the partition's end moves
      // back from 12:00:00 to 11:59:50. A refused frame leaves the partition's end alone.
      EXPECT_EQ(p->end_time1, t) << c.what;
      EXPECT_EQ(file.last_write_time, t) << c.what;
    }
  }
}

TEST_F(SectionsTest, SameSecondKeepsTheRepeatCounter) {
  pdp_t* p = mount_with_items(0, 0, 0, [](uint32_t) { return 0u; });
  p->end_time1 = at(12, 0);
  file_rec file{};
  file.last_write_time = at(12, 0);
  set_repeat_counter(4);
  // The frame has the same second as end_time1, so the counter stays at 4 and is not cleared as in
  // the cases above.
  EXPECT_EQ(check_write_time(p, &file, at(12, 0)), 0);
  EXPECT_EQ(get_repeat_counter(), 4);
}

TEST_F(SectionsTest, RefreshStartTime2ReadsTheSectionTwoCluster) {
  const uint32_t r = test_header(disks[0], 0).rev_clus;
  pdp_t* p = mount_with_items(0, r + 300, r + 300, [](uint32_t) { return at(6, 30); });
  p->start_cluster2 = r + 300;
  refresh_start_time2(p);
  EXPECT_EQ(p->start_time2, at(6, 30));
  // Cluster 0 means there is no section 2 to look up. The 1 is a marker that shows start_time2 is
  // left untouched in that case.
  p->start_cluster2 = 0;
  p->start_time2 = 1;
  refresh_start_time2(p);
  EXPECT_EQ(p->start_time2, 1u);
}
}  // namespace
