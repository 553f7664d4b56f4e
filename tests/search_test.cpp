// Time search over a partition's sections: the cluster holding a moment,
// the next file start, and stepping through files in start-time order
// across the write head, collisions and same-second recordings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "file/file_read.h"
#include "file/file_rec.h"
#include "file/index.h"
#include "file/search.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/sections.h"
#include "zizo_areas.h"
#include "zizo_files.h"

using namespace zizo_areas;
using namespace zizo_files;

namespace {

// Shared bench for the search tests: a test writes its recordings with add, calls build to derive
// the sections from them, then searches through records taken from handle.
class Search : public ::testing::Test {
 protected:
  // The order matters: pdp points into g_drivers, so the core state is reset before the entry is
  // filled, and mark_reserved then works from the filled entry.
  void SetUp() override {
    reset_core_state();
    pdp = &g_drivers[0];
    fill_pdp(pdp);
    mark_reserved(disk, *pdp);
    close_all_file_records();
  }
  void TearDown() override { close_all_file_records(); }

  // The copy kept in recordings tells build whether the partition is empty and lets tests refer to
  // a file by its position, as recordings[3] does.
  void add(const recording& r) {
    write_recording(disk, *pdp, r);
    recordings.push_back(r);
  }
  // Section 1 from rev_clus to the head, optional collisions.
  void build(uint32_t head, std::vector<uint32_t> collisions = {}) {
    // Call this after the last add: the start time is read back from the item at rev_clus. Without
    // recordings it is 0 and no item is read. Head, start time and collision list are in place
    // before build_sections runs, so later changes to them would need another build.
    pdp->current_cluster = head;
    pdp->start_time1 = recordings.empty() ? 0 : read_item(disk, *pdp, pdp->rev_clus).start_time;
    for (size_t i = 0; i < collisions.size(); ++i) pdp->collision_list[i] = collisions[i];
    pdp->collision_count = static_cast<uint32_t>(collisions.size());
    build_sections(pdp);
  }
  // Takes a new record on each call. The tests do not give it back themselves;
  // close_all_file_records in TearDown does that.
  file_rec* handle() {
    file_rec* h = alloc_file_rec();
    h->mode = FILE_MODE_READ;
    h->pdp = pdp;
    return h;
  }
  // The mask holds one bit per record type, so type 1 is matched by 0x02 and the default 0xFF
  // takes types 0 to 7.
  int find(file_rec* h, uint32_t channel, uint32_t t, int mode, uint32_t repeat = 0,
           uint32_t record_types = 0xFF) {
    return search_file_by_time(h, channel, t, mode, repeat, record_types, 0xFF, 0);
  }
  // Every file start search_next_file reports after a search for t.
  std::vector<uint32_t> listing(uint32_t channel, uint32_t t) {
    file_rec* h = handle();
    std::vector<uint32_t> starts;
    // The used-cluster search places the handle, so the list begins with the file that holds t or,
    // if t falls in a gap, with the next one. If nothing is found the list stays empty.
    if (find(h, channel, t, NEXT_USED_CLUS) != 0) return starts;
    // The handle carries the position from call to call while t stays the same. The limit of 100
    // steps ends a walk that would otherwise go round in circles; the layouts here hold far fewer
    // files.
    for (int i = 0; i < 100; ++i) {
      uint32_t c = search_next_file(h, channel, t, 0, 0xFF);
      if (c == 0) break;
      starts.push_back(c);
    }
    return starts;
  }

  memory_disk disk{disk_sectors_for()};
  pdp_t* pdp = nullptr;
  std::vector<recording> recordings;
  uint32_t t0 = pack_time(24, 5, 1, 10, 0, 0);
  // Offsets may be negative: at(-30) is half a minute before the first recording of SimpleLayout.
  uint32_t at(int seconds) const { return time_add(t0, seconds); }
};

// Channel 1: 8-10 (t0), 11-12 (t0+60), 14-15 (t0+120); channel 2: 13 (t0+100).
class SimpleLayout : public Search {
 protected:
  // The base SetUp must run first, because add writes through pdp, which is null until then.
  void SetUp() override {
    Search::SetUp();
    add({.clusters = {8, 9, 10}, .channel = 1, .start_time = t0, .end_length = 4});
    add({.clusters = {11, 12}, .channel = 1, .start_time = at(60), .end_length = 4});
    add({.clusters = {13}, .channel = 2, .start_time = at(100), .end_length = 4});
    add({.clusters = {14, 15}, .channel = 1, .start_time = at(120), .end_length = 4});
    build(15);
  }
};

TEST_F(SimpleLayout, UsedClusterHoldsTheMomentAndFileClusterTheNextStart) {
  struct row {
    uint32_t channel;
    int seconds;
    int mode;
    int result;
    uint32_t cluster;
  };
  // Clusters follow each other at ten seconds, so second 15 falls in 9 and second 70 in 12. Second
  // 95 lies in the gap after 12, and the used-cluster search moves on to 14. A file search wants a
  // start at or after the moment: 1 skips the file begun at 0 and gives 11, 61 gives 14, and 121
  // is past the last start. For channel 0xFF, second 101 is just past the start of 13, which
  // leaves 14.
  const row rows[] = {
      {1, 0, NEXT_USED_CLUS, CORE_OK, 8},
      {1, 15, NEXT_USED_CLUS, CORE_OK, 9},
      {1, 70, NEXT_USED_CLUS, CORE_OK, 12},
      {1, 95, NEXT_USED_CLUS, CORE_OK, 14},
      {2, 0, NEXT_USED_CLUS, CORE_OK, 13},
      {1, -30, NEXT_FILE_CLUS, CORE_OK, 8},
      {1, 1, NEXT_FILE_CLUS, CORE_OK, 11},
      {1, 61, NEXT_FILE_CLUS, CORE_OK, 14},
      {1, 121, NEXT_FILE_CLUS, FILE_NOTHING_THERE, 0},
      {1, 140, NEXT_USED_CLUS, FILE_NOTHING_THERE, 0},
      {3, 0, NEXT_USED_CLUS, FILE_NOTHING_THERE, 0},
      {0xFF, 101, NEXT_FILE_CLUS, CORE_OK, 14},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(testing::Message() << w.channel << " " << w.seconds << " " << w.mode);
    // A new record per row keeps the position left by one search out of the next.
    file_rec* h = handle();
    ASSERT_EQ(w.result, find(h, w.channel, at(w.seconds), w.mode));
    if (w.result == CORE_OK) {
      EXPECT_EQ(w.cluster, h->cur_cluster);
    }
  }
}

TEST_F(SimpleLayout, NextFileStepsFromTheFileHoldingTheMoment) {
  file_rec* h = handle();
  ASSERT_EQ(0, find(h, 1, at(70), NEXT_USED_CLUS));
  // Second 70 lies in cluster 12, the middle of a file. The first step still reports that file by
  // its start, 11, and not the following one at 14.
  EXPECT_EQ(11u, search_next_file(h, 1, at(70), 0, 0xFF));
  EXPECT_EQ(at(60), h->found_time);
  EXPECT_EQ(14u, search_next_file(h, 1, at(70), 0, 0xFF));
  EXPECT_EQ(at(120), h->found_time);
  // Zero is the end of the list; no cluster number is reported for it.
  EXPECT_EQ(0u, search_next_file(h, 1, at(70), 0, 0xFF));
  EXPECT_EQ(std::vector<uint32_t>({8, 11, 13, 14}), listing(0xFF, t0));
}

TEST_F(SimpleLayout, RecordTypeMaskPassesOverOtherTypes) {
  // The file at 14 becomes an alarm recording.
  recording alarm = recordings[3];
  alarm.record_type = 1;
  write_recording(disk, *pdp, alarm);
  // The item was rewritten behind the core's back after build had run, so the buffers are set up
  // afresh before the search reads it.
  init_buffers();
  file_rec* h = handle();
  // From second 1 the next start on channel 1 is 11, but its type is not in mask 0x02, so the
  // search goes on to 14. With 0x04 below, no file is left.
  ASSERT_EQ(0, find(h, 1, at(1), NEXT_FILE_CLUS, 0, 0x02));
  EXPECT_EQ(14u, h->cur_cluster);
  EXPECT_EQ(1u, h->record_type);
  EXPECT_EQ(FILE_NOTHING_THERE, find(h, 1, at(1), NEXT_FILE_CLUS, 0, 0x04));
  // The used-cluster search ignores the mask.
  ASSERT_EQ(0, find(h, 1, at(1), NEXT_USED_CLUS, 0, 0x02));
  EXPECT_EQ(8u, h->cur_cluster);
}

TEST_F(Search, EmptyPartitionHasNothing) {
  // A head of 0 with no recordings leaves no section to search, and both search modes as well as
  // the stepping have to cope with that.
  build(0);
  file_rec* h = handle();
  EXPECT_EQ(FILE_NOTHING_THERE, find(h, 0xFF, t0, NEXT_USED_CLUS));
  EXPECT_EQ(FILE_NOTHING_THERE, find(h, 0, t0, NEXT_FILE_CLUS));
  EXPECT_EQ(0u, search_next_file(h, 0, t0, 0, 0xFF));
}

// Start times alone cannot tell these files apart, so the repeat number decides: asking for t0
// with repeat 1 gives cluster 9, and stepping follows 0, 1, 2.
TEST_F(Search, SameSecondFilesAreOrderedByRepeat) {
  // Three short recordings begun within one second.
  for (uint32_t r = 0; r < 3; ++r)
    add({.clusters = {8 + r},
         .channel = 0,
         .start_time = t0,
         .seconds_per_cluster = 0,
         .end_length = 3,
         .repeat = static_cast<uint8_t>(r)});
  build(10);
  for (uint32_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    file_rec* h = handle();
    ASSERT_EQ(0, find(h, 0, t0, NEXT_FILE_CLUS, r));
    EXPECT_EQ(recordings[r].clusters[0], h->cur_cluster);
    EXPECT_EQ(r, h->dir_item.repeat);
  }
  EXPECT_EQ(std::vector<uint32_t>({8, 9, 10}), listing(0, t0));
}

TEST_F(Search, CollisionSplitsTheSectionAndEarlierStampsComeFirst) {
  // 8-12 recorded at t0+1000..; the clock went back, 13-17 stamped t0..
  add({.clusters = {8, 9}, .channel = 4, .start_time = at(1000), .end_length = 2});
  add({.clusters = {10, 11, 12}, .channel = 4, .start_time = at(1100), .end_length = 2});
  add({.clusters = {13, 14}, .channel = 4, .start_time = t0, .end_length = 2});
  add({.clusters = {15, 16, 17}, .channel = 4, .start_time = at(100), .end_length = 2});
  build(17, {13});
  // Ten seconds before the oldest stamp, the search moves forward to 13. The order then follows
  // the stamps 0, 100, 1000, 1100 and not the cluster numbers, so the later section is listed
  // first.
  EXPECT_EQ(std::vector<uint32_t>({13, 15, 8, 10}), listing(4, at(-10)));
  file_rec* h = handle();
  ASSERT_EQ(0, find(h, 4, at(1105), NEXT_USED_CLUS));
  EXPECT_EQ(10u, h->cur_cluster);
  // The same record is searched again, now for an earlier moment in the other section. A search
  // must therefore not depend on where the previous one ended.
  ASSERT_EQ(0, find(h, 4, at(105), NEXT_USED_CLUS));
  EXPECT_EQ(15u, h->cur_cluster);
}

TEST_F(Search, WrappedPartitionMergesTheRegionBehindTheHead) {
  // Current cycle: 8-12 on day 2. Previous cycle behind the head: 268-300 on day 1.
  uint32_t day2 = pack_time(24, 5, 2, 8, 0, 0);
  add({.clusters = {8, 9}, .channel = 6, .start_time = day2, .end_length = 2});
  add({.clusters = {10, 11, 12}, .channel = 6, .start_time = time_add(day2, 300), .end_length = 2});
  add({.clusters = {268, 269, 270}, .channel = 6, .start_time = t0, .end_length = 2});
  add({.clusters = {280, 281}, .channel = 6, .start_time = at(600), .end_length = 2});
  // Another channel fills the clusters between, as a ring has no holes.
  auto filler = [](uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t c = from; c <= to; ++c) v.push_back(c);
    return v;
  };
  add({.clusters = filler(271, 279),
       .channel = 7,
       .start_time = at(30),
       .end_length = 2,
       .write_data = false});
  add({.clusters = filler(282, 298),
       .channel = 7,
       .start_time = at(620),
       .end_length = 2,
       .write_data = false});
  add({.clusters = {299, 300}, .channel = 6, .start_time = at(900), .end_length = 2});
  // These fields describe the older region and must be set before build, which derives the
  // sections of both cycles from them.
  pdp->cycle = 1;
  pdp->start_cluster2 = 268;
  pdp->end_cluster2 = 300;
  pdp->start_time2 = t0;
  pdp->end_time2 = at(920);
  build(12);
  file_rec* h = handle();
  // The file at 280 starts at 600, so 605 is in its first cluster and 610 is the first second of
  // 281.
  ASSERT_EQ(0, find(h, 6, at(605), NEXT_USED_CLUS));
  EXPECT_EQ(280u, h->cur_cluster);
  ASSERT_EQ(0, find(h, 6, at(610), NEXT_USED_CLUS));
  EXPECT_EQ(281u, h->cur_cluster);
  // The file at 282 starts at 620 but belongs to channel 7, so the next start on channel 6 is 299
  // at 900.
  ASSERT_EQ(0, find(h, 6, at(601), NEXT_FILE_CLUS));
  EXPECT_EQ(299u, h->cur_cluster);
  // No file behind the head starts after 901. The search has to cross into the current cycle,
  // whose low cluster numbers hold the later times.
  ASSERT_EQ(0, find(h, 6, at(901), NEXT_FILE_CLUS));
  EXPECT_EQ(8u, h->cur_cluster);
  EXPECT_EQ(std::vector<uint32_t>({268, 280, 299, 8, 10}), listing(6, t0));
  // Second 905 lies inside the file at 299, so the list starts there and leaves out 268 and 280.
  EXPECT_EQ(std::vector<uint32_t>({299, 8, 10}), listing(6, at(905)));
  // Any channel: the other channel's recordings join in, in time order.
  EXPECT_EQ(std::vector<uint32_t>({268, 271, 280, 282, 299, 8, 10}), listing(0xFF, t0));
}

TEST_F(Search, WalkBackReachesAtMost64Clusters) {
  // A long channel-1 cluster at 9 spans the moment; 8 and 10-99 belong to channel 2.
  add({.clusters = {8}, .channel = 2, .start_time = t0, .end_length = 2});
  add({.clusters = {9}, .channel = 1, .start_time = t0, .end_length = 2});
  // Only the end is stretched. Cluster 9 still starts at t0 but now overlaps everything channel 2
  // records after it, so a search by start time lands well beyond it.
  dir_item_t long_item = read_item(disk, *pdp, 9);
  long_item.end_time = at(5000);
  write_item(disk, *pdp, 9, long_item);
  std::vector<uint32_t> other;
  for (uint32_t c = 10; c < 100; ++c) other.push_back(c);
  add({.clusters = other, .channel = 2, .start_time = at(10), .end_length = 2, .write_data = false});
  add({.clusters = {100}, .channel = 1, .start_time = at(2000), .end_length = 2});
  build(100);
  file_rec* h = handle();
  // Near cluster 9 the walk back finds it; 80 clusters on it does not.
  ASSERT_EQ(0, find(h, 1, at(30), NEXT_USED_CLUS));
  EXPECT_EQ(9u, h->cur_cluster);
  // Channel 2 runs from 10 at second 10 in ten-second clusters, so second 30 falls at 12, three
  // clusters after 9. Second 800 falls at 10 + 790 / 10 = 89, and 9 is 80 clusters back, out of
  // reach. The result is then the next channel-1 cluster, 100, which starts at 2000.
  ASSERT_EQ(0, find(h, 1, at(800), NEXT_USED_CLUS));
  EXPECT_EQ(100u, h->cur_cluster);
}

TEST_F(Search, DamagedItemsEndTheSectionNotTheProgram) {
  add({.clusters = {8, 9, 10}, .channel = 1, .start_time = t0, .end_length = 4});
  build(10);
  // Cluster 9 links far beyond the partition.
  dir_item_t bad = read_item(disk, *pdp, 9);
  bad.down_cluster_no = 0x7FFFFFF0;
  // Written after build, so the sections were made from sound items and the search itself is what
  // meets the bad link.
  write_item(disk, *pdp, 9, bad);
  init_buffers();
  print_capture out;
  file_rec* h = handle();
  // With intact items second 15 would give cluster 9, as in SimpleLayout.
  EXPECT_EQ(FILE_NOTHING_THERE, find(h, 1, at(15), NEXT_USED_CLUS));
  EXPECT_NE(std::string::npos, out.text().find("GET_DIR_ITEM("));
}

TEST_F(Search, StaleHandleIsRefused) {
  add({.clusters = {8}, .channel = 1, .start_time = t0, .end_length = 4});
  build(8);
  file_rec* h = handle();
  {
    // Rebuilding the chains makes the record taken before it stale. Its output goes to a capture
    // of its own, so the text checked below comes from the searches alone.
    print_capture quiet;
    build_all_chains();
  }
  print_capture out;
  EXPECT_EQ(FILE_BAD_HANDLE, find(h, 1, t0, NEXT_USED_CLUS));
  // Stepping has no error code to return, so a refused handle looks like the end of the list; the
  // printed message tells them apart.
  EXPECT_EQ(0u, search_next_file(h, 1, t0, 0, 0xFF));
  EXPECT_NE(std::string::npos, out.text().find("INVALID HANDLE: src/file,"));
}

// The probes noted for a section are the clusters its bisection reads in its
// first steps, whichever way each step goes: every path of a search through
// ranges small and recorder-sized, at most 2^levels - 1 clusters.
TEST(BisectionProbes, HoldEveryClusterTheFirstStepsRead) {
  // The small ranges are the edge cases: for 5..5 and 5..6 the middle equals the low end and no
  // cluster is read, while 5..7 has the single probe 6.
  const uint32_t ranges[][2] = {{5, 5}, {5, 6}, {5, 7}, {7, 100}, {64, 4147263}, {4000000, 4194171}};
  // A fixed seed repeats the same paths on each run, so a failure can be reproduced.
  std::srand(11);
  for (const auto& range : ranges) {
    for (unsigned levels : {1u, 3u, 10u}) {
      std::vector<uint32_t> probes(1u << levels);
      const size_t n = bisection_probes(range[0], range[1], levels, probes.data(), probes.size());
      // Three levels need at most 1 + 2 + 4 = 7 probes in 8 slots. This must hold before the next
      // line uses n as an offset into the vector.
      ASSERT_LT(n, size_t{1} << levels);
      const std::set<uint32_t> set(probes.begin(), probes.begin() + static_cast<long>(n));
      for (int path = 0; path < 200; ++path) {
        uint32_t lo = range[0], hi = range[1];
        for (unsigned step = 0; step < levels; ++step) {
          // The sum is taken in 64 bits because two large cluster numbers can exceed 32 bits.
          const uint32_t mid = static_cast<uint32_t>((uint64_t{lo} + hi) / 2);
          // Once hi is at most lo + 1 the middle falls on lo: the bisection has converged and
          // reads nothing more.
          if (mid == lo) break;
          EXPECT_TRUE(set.count(mid)) << range[0] << ".." << range[1] << " step " << step;
          (std::rand() & 1 ? hi : lo) = mid;
        }
      }
    }
  }
}

}  // namespace
