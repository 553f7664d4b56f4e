// Virtual path names and listings: the path grammar, day listings and
// recording listings with their 128-byte result records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "adapt/day_map.h"
#include "adapt/find_result_layout.h"
#include "adapt/path_name.h"
#include "adapt_disk.h"
#include "file/dir.h"
#include "file/file_rec.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/fstime.h"
#include "volume/mount.h"

namespace {

// Listings report calendar seconds by the local-time rules; tests use UTC.
class utc_zone : public ::testing::Environment {
 public:
  void SetUp() override {
    // The C library picks up the changed TZ only through tzset, so the two calls belong together
    // and in this order.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
// Initialising this constant registers the environment before main runs the tests. GoogleTest owns
// the object and deletes it.
const auto* const g_utc = ::testing::AddGlobalTestEnvironment(new utc_zone);

// One decoded listing entry, its name as a string.
struct listed {
  std::string name;
  int64_t start;
  uint64_t size;
};

// Runs a whole search: first, next until it fails, close. A search that cannot start gives an
// empty vector, so callers cannot tell an error from an empty folder here; tests that care call
// qv_findfirst directly.
std::vector<listed> list(const std::string& pattern) {
  std::vector<listed> out;
  uint8_t record[find_result_layout::RECORD_SIZE];
  intptr_t h = qv_findfirst(pattern.c_str(), record);
  if (h == -1) return out;
  do {
    // The next call reuses the same record buffer, so the entry is decoded and its name copied
    // into a string before moving on.
    const find_result r = find_result_decode(record);
    out.push_back({r.name, r.start, r.size});
  } while (qv_findnext(h, record) == 0);
  EXPECT_EQ(qv_findclose(h), ADAPT_OK);
  return out;
}

std::vector<std::string> names(const std::vector<listed>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.name);
  return out;
}

// Lower-case hex without prefix or leading zeros, the form the cluster number has inside [@...] in
// a recording name.
std::string to_hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", v);
  return text;
}

// Times in March 2012, to match the 2012-03 folders in the listing paths; the packed year counts
// from 2000.
uint32_t at(unsigned day, unsigned h, unsigned m, unsigned s = 0) { return pack_time(12, 3, day, h, m, s); }

// ---- Path grammar ----

TEST(RecordingPath, ParsesEveryComponent) {
  recording_path p;
  ASSERT_TRUE(parse_recording_path("/mnt/idec2/2012-03-14/012/08.00.05-08.30.12[A][@1a2f][3].dav", &p));
  // The disk letter counts from a, so c is disk 2, and the digit after it is the partition.
  EXPECT_EQ(p.partition.disk, 2);
  EXPECT_EQ(p.partition.part, 2);
  EXPECT_EQ(p.day.year, 2012u);
  EXPECT_EQ(p.day.month, 3u);
  EXPECT_EQ(p.day.day, 14u);
  // Channel folders count from 1 while channels count from 0: folder 012 is channel 11.
  EXPECT_EQ(p.channel, 11u);
  EXPECT_EQ(p.name.start_hour, 8u);
  EXPECT_EQ(p.name.start_second, 5u);
  EXPECT_EQ(p.name.end_minute, 30u);
  EXPECT_STREQ(p.name.events, "A");
  EXPECT_TRUE(p.name.has_cluster);
  EXPECT_EQ(p.name.cluster, 0x1a2fu);
  EXPECT_EQ(p.name.repeat, 3);
  EXPECT_STREQ(p.name.ext, "dav");
}

TEST(RecordingPath, ChannelFolderZeroMeansAnyChannel) {
  recording_path p;
  // A cluster of 0 still counts as well formed here, as does the jpg extension.
  ASSERT_TRUE(parse_recording_path("/mnt/idea0/2012-03-14/000/08.00.00-08.30.12[R][@0][0].jpg", &p));
  EXPECT_EQ(p.channel, ANY_CHANNEL_FOLDER);
}

TEST(RecordingPath, NameWithoutBracketsOpensByTime) {
  recording_path p;
  ASSERT_TRUE(parse_recording_path("/mnt/idea0/2012-03-14/001/08.00.00-08.30.12.dav", &p));
  EXPECT_FALSE(p.name.has_cluster);
  EXPECT_EQ(p.name.repeat, 0);
}

TEST(RecordingPath, RefusesMalformedAndOverlongPaths) {
  // The test above parses a name under this same prefix, so for the entries built on it the fault
  // lies in the name that follows.
  const std::string good_day = "/mnt/idea0/2012-03-14/001/";
  const std::vector<std::string> bad = {
      good_day + "08.00.00-08.30.12[TOOLONGX][@1a][0].dav",           // events above 7 characters
      good_day + "08.00.00-08.30.12[R][@1a][0].davdavdav",            // extension above 7 characters
      good_day + "08.00.00-08.30.12[R][@123456789][0].dav",           // cluster above 32 bits
      good_day + "08.00.00-08.30.12[R][@1a][256].dav",                // repeat above a byte
      good_day + "08.00.00-08.30.12[R.dav",                           // unclosed bracket
      good_day + "25.00.00-08.30.12[R][@1a][0].dav",                  // hour 25
      good_day + "08.00.00[R][@1a][0].dav",                           // no end time
      good_day + "08.00.00-08.30.12[R][@1a][0]",                      // no extension
      "/mnt/idea0/2012-13-14/001/08.00.00-08.30.12[R][@1a][0].dav",   // month 13
      "/mnt/idea0/1999-03-14/001/08.00.00-08.30.12[R][@1a][0].dav",   // before 2000
      "/mnt/idea0/2012-03-14/065/08.00.00-08.30.12[R][@1a][0].dav",   // channel 65
      "/mnt/idea4/2012-03-14/001/08.00.00-08.30.12[R][@1a][0].dav",   // partition 4
      "/mnt/ide00/2012-03-14/001/08.00.00-08.30.12[R][@1a][0].dav",   // no disk letter
      "2012-03-14/001/08.00.00-08.30.12[R][@1a][0].dav",              // no partition
      "/mnt/idea0/2012-03-14/001/" + std::string(300, 'x') + ".dav",  // path too long
  };
  for (const std::string& path : bad) {
    recording_path p;
    // The path is printed on failure because all entries share this one check.
    EXPECT_FALSE(parse_recording_path(path.c_str(), &p)) << path;
  }
}

// The hand-written name against the printf form it replaces, over the
// edges of every field (two-digit clock fields up to 63, clusters of one to
// eight hex digits, repeats of one to three digits) and random values.
TEST(RecordingName, MatchesThePrintfForm) {
  auto reference = [](uint32_t s, uint32_t e, uint32_t type, uint32_t clus, uint8_t repeat, bool video) {
    // The longest name is 40 characters: 17 for the two clock times, 3 for the letter, 11 for an
    // eight-digit cluster, 5 for a three-digit repeat and 4 for the extension.
    char text[64];
    std::snprintf(text, sizeof text, "%02u.%02u.%02u-%02u.%02u.%02u[%s][@%x][%u].%s", time_hour(s),
                  time_minute(s), time_second(s), time_hour(e), time_minute(e), time_second(e),
                  record_type_letter(type), clus, repeat, video ? "dav" : "jpg");
    return std::string(text);
  };
  const uint32_t times[] = {0, pack_time(24, 3, 14, 9, 5, 7), pack_time(24, 12, 31, 23, 59, 59), 0xFFFFFFFFu};
  const uint32_t clusters[] = {0, 9, 0x10, 0xABCDE, 0x0FFFFFFF, 0x10000000, 0xFFFFFFFF};
  const uint8_t repeats[] = {0, 9, 10, 99, 100, 255};
  // A fixed seed repeats the same values on every run with the same C library, so a failing round
  // number can be reproduced.
  std::srand(17);
  for (int round = 0; round < 2000; ++round) {
    // The first four rounds pair the edge times in opposite order, for example 0 with 0xFFFFFFFF
    // in round 0. Later rounds multiply by an odd constant, wrapping at 32 bits, to reach the high
    // bits that rand() may leave clear.
    const uint32_t s = round < 4 ? times[round] : static_cast<uint32_t>(std::rand()) * 2654435761u;
    const uint32_t e = round < 4 ? times[3 - round] : static_cast<uint32_t>(std::rand()) * 40503u;
    // The shift of 0 to 8 bits varies how many hex digits the cluster takes.
    const uint32_t clus = round < 7 ? clusters[round] : static_cast<uint32_t>(std::rand()) << (round % 9);
    const uint8_t repeat = repeats[round % 6];
    // Types 5 and 6 have no letter of their own in the table of the next test, so unknown types
    // are covered too.
    const uint32_t type = static_cast<uint32_t>(round % 7);
    const bool video = round % 3 != 0;
    // One byte more than the longest name for the terminating zero, which the std::string
    // conversion below relies on.
    char name[RECORDING_NAME_CHARS + 1];
    const size_t length = format_recording_name(name, s, e, type, clus, repeat, video);
    const std::string expected = reference(s, e, type, clus, repeat, video);
    ASSERT_EQ(std::string(name), expected) << round;
    ASSERT_EQ(length, expected.size());
  }
}

TEST(RecordTypeLetters, MapBothWays) {
  const struct {
    uint32_t type;
    const char* letter;
  } table[] = {{0, "R"}, {1, "A"}, {2, "M"}, {3, "C"}, {4, "H"}, {7, "R"}, {255, "R"}};
  // Types 7 and 255 fall back to R, so the mapping does not survive a round trip for them: 7
  // becomes R, and R reads back as 0.
  for (const auto& row : table) EXPECT_STREQ(record_type_letter(row.type), row.letter) << row.type;
  EXPECT_EQ(record_type_from_letter('A'), 1u);
  EXPECT_EQ(record_type_from_letter('C'), 3u);
  EXPECT_EQ(record_type_from_letter('H'), 4u);
  EXPECT_EQ(record_type_from_letter('M'), 2u);
  EXPECT_EQ(record_type_from_letter('R'), 0u);
  // An unknown letter, here a lower-case one, also gives type 0.
  EXPECT_EQ(record_type_from_letter('s'), 0u);
}

TEST(DayMap, SkipsStartsOutsideTheBitmap) {
  uint8_t* map = day_map_new();
  // Year 63 is the last one the bitmap covers, so a month above 12 there would land behind its
  // end. Both marks must be dropped, which the empty search below shows.
  day_map_mark(map, pack_time(63, 15, 31, 0, 0, 0));  // month 15: no word for it
  day_map_mark(map, pack_time(63, 13, 2, 0, 0, 0));
  uint32_t day;
  EXPECT_FALSE(day_map_next(map, 0, true, &day));
  day_map_mark(map, pack_time(63, 12, 31, 5, 0, 0));  // the very last day of the bitmap
  ASSERT_TRUE(day_map_next(map, 0, true, &day));
  // The search returns midnight of the marked day, not the 05:00 that was marked.
  EXPECT_EQ(day, pack_time(63, 12, 31, 0, 0, 0));
  // With false, a search from the found day does not return that day again; that is how a walk
  // over the days moves on and ends.
  EXPECT_FALSE(day_map_next(map, day, false, &day));
  day_map_free(map);
}

// ---- Listings ----

class Listing : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test starts with a fresh disk. Recordings
  // and header changes go in first, and mount comes after them.
  adapt_disk disk;
  // i counts from the disk's first usable cluster and is turned into a real cluster number here.
  // Fields not set keep the defaults of adapt_recording, among them 60 seconds for a cluster.
  adapt_recording rec(uint32_t i, uint32_t clusters, uint32_t start, uint32_t channel = 0) {
    adapt_recording r;
    r.first_cluster = disk.cluster(i);
    r.clusters = clusters;
    r.start_time = start;
    r.channel = channel;
    return r;
  }
};

TEST_F(Listing, RecordingNamesSizesAndTimesMatchTheExpectedListing) {
  adapt_recording a = rec(0, 2, at(14, 8, 0));
  a.end_length = 33;  // odd: the last sector counts
  a.head_length = 4;
  adapt_recording b = rec(2, 1, at(14, 9, 15, 30));
  b.record_type = 1;
  b.repeat = 2;
  adapt_recording c = rec(3, 3, at(14, 23, 0));
  c.record_type = 7;
  c.media = 0;
  for (auto& r : {a, b, c}) disk.add(r);
  disk.mount();
  std::string text;
  // Name, size and start go into one text, so a change in the order of the entries fails the
  // comparison as well.
  for (const auto& r : list("/mnt/idea0/2012-03-14/001/*")) {
    text += r.name + "\t" + std::to_string(r.size) + "\t" + std::to_string(r.start) + "\n";
  }
  EXPECT_EQ(text, read_expected("adapt_recordings.txt"));
}

TEST_F(Listing, SizeExcludesTheHeaderSectors) {
  // This disk has 1024-sector clusters, room enough for a 512-sector header. The fixture's own
  // disk is never mounted in this test.
  adapt_disk big(3000000, 1024);
  adapt_recording r;
  r.first_cluster = big.cluster(0);
  r.clusters = 2;
  r.start_time = at(14, 8, 0);
  r.end_length = 1024;
  r.head_length = 512;
  big.add(r, false);
  big.mount();
  auto results = list("/mnt/idea0/2012-03-14/001/*");
  ASSERT_EQ(results.size(), 1u);
  // One full cluster, plus 1024 sectors used in the last one, minus 512 of header: 1536 sectors,
  // or 786432 bytes.
  EXPECT_EQ(results[0].size, (1u * 1024 + 1024 - 512) * 512u);
}

TEST_F(Listing, ADamagedEndLengthListsTheSizeThatReadingGives) {
  adapt_recording r = rec(0, 2, at(14, 8, 0));
  r.head_length = 4;
  disk.add(r);
  disk.mount();
  // The first item's total says 0xFFFF sectors in the last 64-sector cluster.
  pdp_t* pdp = get_pdp(0, 0);
  ASSERT_NE(pdp, nullptr);
  dir_item_t first;
  ASSERT_EQ(get_dir_item_info(pdp, r.first_cluster, &first), CORE_OK);
  first.end_length = 0xFFFF;
  ASSERT_EQ(set_dir_item_info(pdp, r.first_cluster, &first, true), CORE_OK);
  auto results = list("/mnt/idea0/2012-03-14/001/*");
  ASSERT_EQ(results.size(), 1u);
  file_rec* f = qv_fopen(("/mnt/idea0/2012-03-14/001/" + results[0].name).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> buf(1 << 16);
  uint64_t total = 0;
  // Reads until nothing more comes, so total is what a reader really gets, independent of the size
  // in the listing.
  for (size_t n; (n = qv_fread(buf.data(), 1, buf.size(), f)) > 0;) total += n;
  qv_fclose(f);
  EXPECT_EQ(results[0].size, total);
  // The last cluster counts as 64 sectors, not 65535: 128 sectors minus 4 of header make 124, or
  // 63488 bytes.
  EXPECT_EQ(total, (2u * 64 - 4) * 512);
}

TEST_F(Listing, RecordingAcrossMidnightIsListedFirstForTheNextDay) {
  adapt_recording late = rec(0, 3, at(13, 23, 50), 0);
  // Three clusters of 600 seconds make 30 minutes, enough to pass midnight by 20.
  late.seconds_per_cluster = 600;  // 23:50 to 00:20
  adapt_recording morning = rec(3, 1, at(14, 6, 0), 0);
  adapt_recording next_day = rec(4, 1, at(15, 0, 0), 0);  // exactly 24 hours later
  for (auto& r : {late, morning, next_day}) disk.add(r);
  disk.mount();
  EXPECT_EQ(
      names(list("/mnt/idea0/2012-03-14/001/*")),
      (std::vector<std::string>{"23.50.00-00.20.00[R][@" + to_hex(late.first_cluster) + "][0].dav",
                                "06.00.00-06.01.00[R][@" + to_hex(morning.first_cluster) + "][0].dav"}));
  // The same recording is also listed under the day it began.
  EXPECT_EQ(names(list("/mnt/idea0/2012-03-13/001/*")).size(), 1u);
}

TEST_F(Listing, ChannelFolderZeroListsEveryChannelInTimeOrder) {
  // i % 3 gives channels 0, 1, 2, 0, 1, 2. Folder 002 is channel 1, so it holds i = 1 and i = 4,
  // which start at 08:01 and 08:04.
  for (uint32_t i = 0; i < 6; ++i) disk.add(rec(i, 1, at(14, 8, i), i % 3));
  disk.mount();
  EXPECT_EQ(list("/mnt/idea0/2012-03-14/000/*").size(), 6u);
  auto second = list("/mnt/idea0/2012-03-14/002/*");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].name.substr(0, 8), "08.01.00");
  EXPECT_EQ(second[1].name.substr(0, 8), "08.04.00");
}

TEST_F(Listing, WrappedPartitionListsOldAndNewRecordingsInTimeOrder) {
  // The current cycle (10:00 on) at the start, the previous one (08:00 on)
  // behind the write head from start_cluster2.
  for (uint32_t i = 0; i < 3; ++i) disk.add(rec(i, 1, at(14, 10, i)));
  const uint32_t head = disk.cluster(2);
  // The old recordings begin 256 clusters after the head, the same distance as SECTION2_GAP.
  const uint32_t old_start = head + 256;
  // rec takes an index and not a cluster number, so the first cluster is subtracted again.
  for (uint32_t i = 0; i < 3; ++i) disk.add(rec(old_start - disk.cluster(0) + i, 1, at(14, 8, i)));
  disk.set_head(head, at(14, 10, 0), at(14, 10, 3));
  pdp_t& h = disk.header();
  // The second section is described by hand in the header: its clusters, its times and a cycle of
  // 1. This has to happen before mount.
  h.start_cluster2 = old_start;
  h.end_cluster2 = old_start + 2;
  h.start_time2 = at(14, 8, 0);
  h.end_time2 = at(14, 8, 3);
  h.cycle = 1;
  disk.mount();
  auto results = names(list("/mnt/idea0/2012-03-14/001/*"));
  ASSERT_EQ(results.size(), 6u);
  // All names are from one day and begin with a two-digit clock time, so comparing strings
  // compares start times. The strict comparison also catches an entry listed twice.
  for (size_t i = 1; i < results.size(); ++i) EXPECT_LT(results[i - 1], results[i]);
  // The day walk looks at the file that starts exactly at start_cluster2.
  adapt_disk other;
  adapt_recording only;
  only.first_cluster = old_start;
  only.start_time = pack_time(11, 7, 4, 12, 0, 0);
  other.add(rec(0, 1, at(14, 10, 0)));
  other.add(only);
  other.set_head(other.cluster(0), at(14, 10, 0), at(14, 10, 1));
  other.header().start_cluster2 = old_start;
  other.header().end_cluster2 = old_start + 5;
  other.header().start_time2 = other.header().end_time2 = only.start_time;
  other.mount();
  // The older day comes first although its recording lies behind the newer one on the disk.
  EXPECT_EQ(names(list("/mnt/idea0/*")), (std::vector<std::string>{"2011-07-04", "2012-03-14"}));
}

TEST_F(Listing, CollisionRecordingsComeOutInStartTimeOrder) {
  // The clock went back between cluster 1 and 2.
  disk.add(rec(0, 1, at(14, 10, 0)));
  disk.add(rec(1, 1, at(14, 10, 5)));
  disk.add(rec(2, 1, at(14, 9, 0)));
  disk.add(rec(3, 1, at(14, 9, 30)));
  // The count in the header has to agree with the number of clusters in the list written next.
  disk.header().collision_count = 1;
  // The list names cluster 2, the first one written after the clock went back, which splits the
  // disk into clusters 0-1 and 2-3.
  write_collisions(disk.disk(), disk.header(), {disk.cluster(2)});
  disk.mount();
  auto results = names(list("/mnt/idea0/2012-03-14/001/*"));
  ASSERT_EQ(results.size(), 4u);
  // In time order the clusters come out as 2, 3, 0, 1, so the sections are merged by start time
  // and not read in disk order.
  EXPECT_EQ(results[0].substr(0, 8), "09.00.00");
  EXPECT_EQ(results[1].substr(0, 8), "09.30.00");
  EXPECT_EQ(results[2].substr(0, 8), "10.00.00");
  EXPECT_EQ(results[3].substr(0, 8), "10.05.00");
}

TEST_F(Listing, DaysAreListedOnceEachInCalendarOrder) {
  disk.add(rec(0, 1, pack_time(12, 3, 14, 8, 0, 0)));
  disk.add(rec(1, 1, pack_time(12, 3, 14, 9, 0, 0)));
  disk.add(rec(2, 1, pack_time(12, 3, 15, 9, 0, 0)));
  disk.add(rec(3, 1, pack_time(12, 4, 1, 9, 0, 0)));
  disk.add(rec(4, 1, pack_time(13, 1, 2, 9, 0, 0)));
  disk.mount();
  std::string text;
  // Five recordings fall on four days, since two share 14 March. The last two check the change of
  // month and of year.
  for (const auto& d : list("/mnt/idea0/*")) text += d.name + "\n";
  EXPECT_EQ(text, read_expected("adapt_days.txt"));
}

TEST_F(Listing, EmptyPartitionAndMissingPartition) {
  disk.mount();
  EXPECT_TRUE(list("/mnt/idea0/*").empty());
  EXPECT_TRUE(list("/mnt/idea0/2012-03-14/001/*").empty());
  print_capture out;
  uint8_t record[find_result_layout::RECORD_SIZE];
  EXPECT_EQ(qv_findfirst("/mnt/ideb0/*", record), -1);
  EXPECT_EQ(qv_findfirst("/mnt/idea1/2012-03-14/001/*", record), -1);
  // The missing disk and the missing partition print the same line, once for each call.
  EXPECT_EQ(out.text(), "No such driver!\nNo such driver!\n");
  // The partition exists here, but the channel folder is not a number. The printed text was
  // compared before this, so only the result is checked.
  EXPECT_EQ(qv_findfirst("/mnt/idea0/2012-03-14/xyz/*", record), -1);
  EXPECT_EQ(qv_findnext(12345, record), ADAPT_FAILED);
}

TEST_F(Listing, AllRecordsInUse) {
  disk.add(rec(0, 1, at(14, 8, 0)));
  disk.mount();
  std::vector<file_rec*> held;
  while (file_rec* f = alloc_file_rec()) {
    // The mode marks a record as taken; without it the allocator could hand out the same record
    // again and the loop might not end.
    f->mode = FILE_MODE_READ;
    held.push_back(f);
  }
  ASSERT_EQ(held.size(), 256u);
  print_capture out;
  uint8_t record[find_result_layout::RECORD_SIZE];
  EXPECT_EQ(qv_findfirst("/mnt/idea0/*", record), -1);
  EXPECT_EQ(qv_findfirst("/mnt/idea0/2012-03-14/001/*", record), -1);
  // Both kinds of search, days and recordings, must fail with -1 and the same two lines.
  EXPECT_EQ(out.text(),
            "none available handle\nqv_findfirst() Get the Handle error!\n"
            "none available handle\nqv_findfirst() Get the Handle error!\n");
  // The records are shared by the whole program, so they are given back; the listing after it
  // shows that searches work again.
  for (file_rec* f : held) f->mode = FILE_MODE_FREE;
  EXPECT_EQ(list("/mnt/idea0/2012-03-14/001/*").size(), 1u);
}

TEST_F(Listing, HandlesFromBeforeARestartAreRefused) {
  disk.add(rec(0, 1, at(14, 8, 0)));
  // The second recording matters: without the restart, qv_findnext would have another entry to
  // return, so its failure comes from the old handle and not from the end of the list.
  disk.add(rec(1, 1, at(14, 9, 0)));
  disk.mount();
  uint8_t record[find_result_layout::RECORD_SIZE];
  intptr_t h = qv_findfirst("/mnt/idea0/2012-03-14/001/*", record);
  ASSERT_NE(h, -1);
  // Mounting again stands for the restart and makes the handle taken above stale.
  disk.mount();
  print_capture out;
  EXPECT_EQ(qv_findnext(h, record), ADAPT_FAILED);
  // Only the start of the message is compared, so the rest of the source position may change
  // freely.
  EXPECT_TRUE(out.contains("INVALID HANDLE: src/adapt,"));
}

}  // namespace
