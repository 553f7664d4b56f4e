// The read order of a download's reader: ascending on the disk across the
// recordings of a drive, each recording's bytes in stream order and in whole
// blocks, recordings that cannot take more passed over, and at most so many
// started at a time; and the map of a recording on a real image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "adapt_disk.h"
#include "core/core_lock.h"
#include "core/disk_refresh.h"
#include "core/read_plan.h"
#include "drive_env.h"
#include "print_capture.h"
#include "qv.h"
#include "sektal.h"
#include "temp_dir.h"
#include "volume/fstime.h"

namespace {
constexpr uint64_t MiB = 1 << 20;
constexpr uint64_t CLUSTER = 2 * MiB;  // 4096 sectors

// A recording whose clusters lie at the given cluster numbers (fd 3,
// offset = sector * 512), one piece per cluster.
entry_plan at_clusters(const std::vector<uint64_t>& clusters, uint64_t last_bytes = CLUSTER) {
  entry_plan p;
  p.direct = true;
  for (size_t i = 0; i < clusters.size(); ++i) {
    const uint64_t sector = 1000 + clusters[i] * (CLUSTER / 512);
    p.pieces.push_back({sector, 3, sector * 512, i + 1 == clusters.size() ? last_bytes : CLUSTER});
  }
  p.first_sector = p.pieces.empty() ? 0 : p.pieces[0].sector;
  return p;
}

struct taken {
  size_t entry;
  uint64_t offset, length, stream_pos;
  bool last;
  bool operator==(const taken& o) const {
    return entry == o.entry && offset == o.offset && length == o.length && stream_pos == o.stream_pos &&
           last == o.last;
  }
};

// Every step of a schedule; entries for which full(entry, its steps so far)
// holds are passed over while any other can go.
std::vector<taken> all_steps(read_schedule& s, const std::function<bool(size_t, size_t)>& full = nullptr) {
  std::vector<taken> out;
  std::vector<size_t> counts(16, 0);
  read_step step;
  for (;;) {
    auto r = s.next([&](size_t e, bool) { return !full || !full(e, counts[e]); }, &step);
    if (r == read_schedule::next_result::wait) r = s.next([](size_t, bool) { return true; }, &step);
    if (r == read_schedule::next_result::done) return out;
    out.push_back({step.entry, step.whole ? 0 : step.offset, step.length, step.stream_pos, step.last});
    ++counts[step.entry];
  }
}
}  // namespace

TEST(ReadSchedule, InterleavedRecordingsAreReadInOnePassInWholeBlocks) {
  // Three channels recorded at once: clusters 0,3,6 / 1,4,7 / 2,5,8.
  const std::vector<entry_plan> plans = {at_clusters({0, 3, 6}), at_clusters({1, 4, 7}),
                                         at_clusters({2, 5, 8}, MiB / 2)};
  read_schedule s(plans, 8);
  const std::vector<taken> steps = all_steps(s);
  ASSERT_EQ(steps.size(), 17u) << "two 1 MiB reads per cluster, one for the last half cluster";
  uint64_t previous = 0;
  std::vector<uint64_t> stream(3, 0);
  for (const taken& t : steps) {
    EXPECT_GT(t.offset, previous) << "ascending on the disk";
    previous = t.offset;
    EXPECT_EQ(t.stream_pos, stream[t.entry]) << "each recording in stream order";
    EXPECT_LE(t.stream_pos % MiB + t.length, MiB) << "no read crosses a block";
    stream[t.entry] += t.length;
  }
  EXPECT_EQ(stream, (std::vector<uint64_t>{3 * CLUSTER, 3 * CLUSTER, 2 * CLUSTER + MiB / 2}));
  EXPECT_TRUE(steps.back().last);
}

TEST(ReadSchedule, AWrappedRecordingKeepsItsStreamOrder) {
  // Entry 0 begins near the end of the ring and goes on at its start;
  // entry 1 lies between.
  const std::vector<entry_plan> plans = {at_clusters({90, 91, 0, 1}), at_clusters({40, 41})};
  read_schedule s(plans, 8);
  std::vector<taken> steps = all_steps(s);
  std::vector<size_t> order;
  for (const taken& t : steps)
    if (order.empty() || order.back() != t.entry) order.push_back(t.entry);
  EXPECT_EQ(order, (std::vector<size_t>{1, 0})) << "the lower start first, each one through";
  uint64_t pos = 0;
  for (const taken& t : steps)
    if (t.entry == 0) {
      EXPECT_EQ(t.stream_pos, pos);
      pos += t.length;
    }
  EXPECT_EQ(pos, 4 * CLUSTER);
}

TEST(ReadSchedule, ARecordingThatCannotTakeMoreIsPassedOverAndTheLimitHolds) {
  // Two recordings one after the other: while the first cannot take more,
  // the second starts; and with one open at a time, it does not.
  const std::vector<entry_plan> plans = {at_clusters({0, 1, 2}), at_clusters({3, 4})};
  for (size_t max_open : {size_t{2}, size_t{1}}) {
    SCOPED_TRACE(max_open);
    read_schedule s(plans, max_open);
    const std::vector<taken> steps = all_steps(s, [](size_t e, size_t n) { return e == 0 && n >= 2; });
    std::vector<size_t> entries;
    for (const taken& t : steps) entries.push_back(t.entry);
    ASSERT_EQ(entries.size(), 10u);
    if (max_open == 2)
      EXPECT_EQ(entries[2], 1u) << "the second begins while the first is full";
    else
      EXPECT_EQ(entries, (std::vector<size_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
  }
  read_schedule s(plans, 2);
  read_step step;
  EXPECT_EQ(s.next([](size_t, bool) { return false; }, &step), read_schedule::next_result::wait);
}

TEST(ReadSchedule, RecordingsReadThroughTheCoreAndEmptyOnesAreOneStep) {
  entry_plan through_core;  // not direct: read whole at its first sector
  through_core.first_sector = at_clusters({5}).first_sector;
  entry_plan empty;
  empty.direct = true;
  empty.first_sector = at_clusters({7}).first_sector;
  const std::vector<entry_plan> plans = {at_clusters({4, 6}), through_core, empty};
  read_schedule s(plans, 8);
  const std::vector<taken> steps = all_steps(s);
  std::vector<std::pair<size_t, bool>> order;
  for (const taken& t : steps) order.push_back({t.entry, t.last});
  EXPECT_EQ(order, (std::vector<std::pair<size_t, bool>>{
                       {0, false}, {0, false}, {1, true}, {0, false}, {0, true}, {2, true}}));

  // A dropped recording is read no further.
  read_schedule d(plans, 8);
  read_step step;
  ASSERT_EQ(d.next([](size_t, bool) { return true; }, &step), read_schedule::next_result::step);
  d.drop(0);
  std::vector<size_t> rest;
  for (const taken& t : all_steps(d)) rest.push_back(t.entry);
  EXPECT_EQ(rest, (std::vector<size_t>{1, 2}));
}

// On an image file the map holds exactly the stream, one piece per cluster
// where another channel lies between; a sector changed in memory, or a core
// that reads through a double, leaves the recording to the core.
TEST(MapStream, PiecesHoldTheStreamUnlessTheCoreMustReadIt) {
  adapt_disk disk;
  adapt_recording rec;
  rec.first_cluster = disk.cluster(0);
  rec.clusters = 3;
  rec.stride = 2;
  rec.start_time = pack_time(12, 3, 14, 8, 0, 0);
  rec.head_length = 4;
  disk.add(rec);
  adapt_recording other = rec;
  other.first_cluster = disk.cluster(1);
  other.channel = 1;
  disk.add(other);
  temp_dir dir;
  const std::string image = dir.file("disk.img");
  disk.save(image);
  drive_env drives({image}, true);
  print_capture quiet;
  ASSERT_EQ(refresh_disks().mounted, 1);
  install_core_lock_hooks();
  const adapter_io& io = core_adapter_io();
  const auto map_of = [&](const char* channel) {
    uint8_t record[128];
    const std::string folder = std::string("/mnt/idea0/2012-03-14/") + channel + "/";
    const intptr_t h = io.findfirst((folder + "*").c_str(), record);
    EXPECT_NE(h, -1);
    const std::string path = folder + reinterpret_cast<const char*>(record);
    io.findclose(h);
    file_rec* f = io.fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    const entry_plan p = map_stream(io, f);
    io.fclose(f);
    return p;
  };
  const entry_plan p = map_of("001");
  ASSERT_TRUE(p.direct);
  ASSERT_EQ(p.pieces.size(), 3u);
  std::vector<uint8_t> got;
  for (const stream_piece& piece : p.pieces) {
    std::vector<uint8_t> bytes(piece.length);
    ASSERT_EQ(pread(piece.fd, bytes.data(), bytes.size(), static_cast<off_t>(piece.offset)),
              static_cast<ssize_t>(bytes.size()));
    got.insert(got.end(), bytes.begin(), bytes.end());
  }
  EXPECT_TRUE(got == disk.stream_of(rec));
  EXPECT_EQ(p.first_sector, p.pieces[0].sector);

  const pdp_t& h = disk.header();
  const uint64_t changed = h.start_sector + h.data_off + uint64_t{other.first_cluster + 2} * 64 + 10;
  std::vector<uint8_t> sector(512, 0x5A);
  ASSERT_EQ(ide_write64(0, 1, changed, sector.data()), 0);
  const entry_plan q = map_of("002");
  EXPECT_FALSE(q.direct);
  EXPECT_TRUE(q.pieces.empty());
  EXPECT_NE(q.first_sector, 0u) << "still placed in the order";
  EXPECT_TRUE(map_of("001").direct) << "the other channel is untouched";
}
