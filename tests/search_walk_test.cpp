// The search walk over an in-memory adapter: pages, dates, windows, types,
// channel and partition order, and the period of a partition.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/wall_time.h"
#include "core/messages.h"
#include "core/recording_name.h"
#include "core/search_request.h"
#include "core/search_walk.h"
#include "fake_adapter.h"

namespace {
// Initialised before main runs, so the zone is set before the first test converts a time. The bool
// exists only to give the lambda a place to run. A test that changes the zone must put UTC back,
// since TZ belongs to the whole process.
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

// A date that cannot be converted fails the calling test here, though the test carries on with the
// value returned.
int64_t at(civil_time t) {
  int64_t v = 0;
  EXPECT_TRUE(wall_time_of(t, &v));
  return v;
}

// Channels count from 0 here, while the directories count from 1: channel 4 is listed under 005.
// The end is a time of day without a date, so an end earlier than the start means the next day.
// The data size follows the cluster, for example 1256 bytes for 0x100, so recordings with
// different clusters differ in size.
fake_recording rec(int part, int channel, civil_time start, int end_h, int end_m, int end_s, uint32_t cluster,
                   std::string type = "R") {
  fake_recording r;
  r.partition = part;
  r.channel = channel;
  r.start = start;
  r.end_hour = end_h;
  r.end_minute = end_m;
  r.end_second = end_s;
  r.cluster = cluster;
  r.type = std::move(type);
  r.data.assign(1000 + cluster, 0);
  return r;
}

// Runs a whole walk and returns the entries in walk order.
std::vector<held_entry> walk(fake_adapter& fake, civil_time from, civil_time to, int channel = 0,
                             char type = 'T') {
  search_context context;
  context.io = &fake.io();
  search_request request;
  request.disk_position = 0;
  // 0 searches all channels, and a choice of 5 gives entries with channel 4. The default letter T
  // lets recordings of all types through.
  request.channel_choice = channel;
  request.type_letter = type;
  request.query_start = at(from);
  request.query_end = at(to);
  std::vector<held_entry> out;
  // Entries arrive a page at a time and are copied into out, which outlives the context and its
  // page.
  walk_search_pages(context, request, [&out](const recording_entry* entries, int count) {
    for (int i = 0; i < count; ++i) out.push_back(held_entry{entries[i], 0});
  });
  // Checked here so that each test using walk also covers the closing of handles, including walks
  // that find nothing.
  EXPECT_EQ(fake.open_handles(), 0) << "every listing and stream is closed";
  return out;
}

std::string start_text(const recording_entry& e) {
  // Room for the 19 characters of "2011-06-22 23:50:00" and the terminating zero.
  char t[20];
  format_civil_time({e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second},
                    t);
  return t;
}

std::string end_text(const recording_entry& e) {
  char t[20];
  format_civil_time({e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second}, t);
  return t;
}

constexpr civil_time DAY_START = {2011, 6, 23, 0, 0, 0};
// Window ends are included, so the last second of the day stands for the whole day; midnight of
// the 24th would bring in another directory.
constexpr civil_time DAY_END = {2011, 6, 23, 23, 59, 59};
}  // namespace

TEST(RecordingName, TimesAreReadFromValidNamesOnly) {
  struct row {
    const char* name;
    bool ok;
  };
  // The times are the first 17 characters, and what follows them is not needed: the bare
  // "08.00.00-08.30.12" is accepted, one digit less is not. An end before the start, as in
  // 23.59.59-00.00.00, is valid because a recording may cross midnight.
  const row rows[] = {
      {"08.00.00-08.30.12[R][@1a2f][0].dav", true},
      {"23.59.59-00.00.00[A][@1][3].jpg", true},
      {"08.00.00-08.30.12", true},
      {"24.00.00-08.30.12[R][@1][0].dav", false},
      {"08.60.00-08.30.12[R][@1][0].dav", false},
      {"08.00.60-08.30.12[R][@1][0].dav", false},
      {"08.00.00-08.30.1", false},
      {"8.00.00-08.30.12[R][@1][0].dav", false},
      {"08:00:00-08:30:12[R][@1][0].dav", false},
      {"", false},
  };
  for (const row& r : rows) {
    name_times t{};
    EXPECT_EQ(parse_name_times(r.name, &t), r.ok) << r.name;
  }
  name_times t{};
  // The six numbers all differ, so two fields swapped by the parser would show.
  ASSERT_TRUE(parse_name_times("08.01.02-23.04.05[R][@1][0].dav", &t));
  EXPECT_EQ(t.start_hour, 8);
  EXPECT_EQ(t.start_minute, 1);
  EXPECT_EQ(t.start_second, 2);
  EXPECT_EQ(t.end_hour, 23);
  EXPECT_EQ(t.end_minute, 4);
  EXPECT_EQ(t.end_second, 5);
}

TEST(RecordingName, TypeLettersMatchTheFirstBracketedField) {
  struct row {
    const char* name;
    char letter;
    bool match;
  };
  // The letter may stand anywhere in the first field, so RA matches A, but case counts. An empty
  // first field does not pass the search on to the next one, where @A would match. T matches names
  // with or without a field.
  const row rows[] = {
      {"09.00.00-10.00.00[A][@5][0].dav", 'A', true},
      {"09.00.00-10.00.00[R][@5][0].dav", 'A', false},
      {"09.00.00-10.00.00[RA][@5][0].dav", 'A', true},
      {"09.00.00-10.00.00[a][@5][0].dav", 'A', false},
      {"09.00.00-10.00.00[][@A][0].dav", 'A', false},
      {"09.00.00-10.00.00.dav", 'R', false},
      {"09.00.00-10.00.00.dav", 'T', true},
      {"09.00.00-10.00.00[M][@5][0].dav", 'T', true},
      {"09.00.00-10.00.00[C][@5][0].dav", 'C', true},
      {"09.00.00-10.00.00[M][@5][0].dav", 'M', true},
  };
  for (const row& r : rows)
    EXPECT_EQ(name_matches_type(r.name, r.letter), r.match) << r.name << " " << r.letter;
}

// Several fields are wrong at once in most steps below, and the message shows which check came
// first: disk, then channel, then times.
TEST(SearchRequest, ChecksComeInTheDialogsOrder) {
  search_request ok;
  ok.disk_position = 0;
  ok.channel_choice = 0;
  ok.query_start = 100;
  ok.query_end = 100;
  EXPECT_EQ(check_search_request(1, ok), nullptr) << "equal start and end are allowed";

  search_request r = ok;
  EXPECT_STREQ(check_search_request(0, r), MSG_NO_RECORD_DISK);
  // Positions count from 0, so with three disks 3 is the first one out of range.
  r.disk_position = 3;
  EXPECT_STREQ(check_search_request(3, r), MSG_NO_RECORD_DISK);
  r.channel_choice = 129;
  r.query_start = 200;
  EXPECT_STREQ(check_search_request(3, r), MSG_NO_RECORD_DISK) << "the disk is checked first";
  r.disk_position = -1;  // no selection searches disk 0
  EXPECT_STREQ(check_search_request(3, r), MSG_CHANNEL_ERROR);
  // 128 is the highest channel accepted. With the channel in order, the start of 200 after the end
  // of 100 is reported at last.
  r.channel_choice = 128;
  EXPECT_STREQ(check_search_request(3, r), MSG_START_AFTER_END);
  // The times are still the wrong way round, but the channel message takes precedence.
  r.channel_choice = -4;
  EXPECT_STREQ(check_search_request(3, r), MSG_CHANNEL_ERROR);
}

TEST(SearchRequest, TypedChannelTextAndTypeSelectorText) {
  // Leading digits are taken and the rest is dropped. Text that does not begin with a number, and
  // 0, fall back to channel 1. Large values are passed on as they are, so that
  // check_search_request can refuse them.
  EXPECT_EQ(channel_from_typed_text("7"), 7);
  EXPECT_EQ(channel_from_typed_text("12abc"), 12);
  EXPECT_EQ(channel_from_typed_text("Channel 3"), 1);
  EXPECT_EQ(channel_from_typed_text("0"), 1);
  EXPECT_EQ(channel_from_typed_text("200"), 200);
  // The exact value does not matter as long as it stays above 128; wrapping round to a small or
  // negative number could turn it into a valid channel.
  EXPECT_GT(channel_from_typed_text("99999999999999"), 128) << "no overflow";

  // The texts read alarm, ordinary, card-number, motion-detection and all recordings. With a null
  // translator they are compared as they stand.
  EXPECT_EQ(type_letter_from_text("报警录像", nullptr), 'A');
  EXPECT_EQ(type_letter_from_text("普通录像", nullptr), 'R');
  EXPECT_EQ(type_letter_from_text("卡号录像", nullptr), 'C');
  EXPECT_EQ(type_letter_from_text("动检录像", nullptr), 'M');
  EXPECT_EQ(type_letter_from_text("全部录像", nullptr), 'T');
  // Translates one key and returns the others unchanged. The selector text is compared with the
  // translated key, so the untranslated text matches nothing and falls back to T.
  auto english = [](const std::string& key) -> std::string { return key == "报警录像" ? "Alarm" : key; };
  EXPECT_EQ(type_letter_from_text("Alarm", english), 'A');
  EXPECT_EQ(type_letter_from_text("报警录像", english), 'T') << "compared with the translation";
}

TEST(WorkDirPeriod, TakesTheEarlierStartAndTheLaterEnd) {
  struct row {
    civil_time w3, w4, w6, w7;
    civil_time first, last;
  };
  // Stands for sections that do not exist. It has to be left out of the comparison: taken as a
  // real date, it would move the start in the first row from 14:00 back to the year 2000.
  const civil_time unset = {2000, 1, 1, 0, 0, 0};
  const row rows[] = {
      // No section below the write head: words 3 and 4.
      {{2011, 6, 23, 14, 0, 0},
       {2011, 6, 23, 16, 0, 0},
       unset,
       unset,
       {2011, 6, 23, 14, 0, 0},
       {2011, 6, 23, 16, 0, 0}},
      // Clock set back: the older sections below the head start earlier.
      {{2011, 6, 23, 14, 0, 0},
       {2011, 6, 23, 16, 0, 0},
       {2011, 6, 23, 9, 0, 0},
       {2011, 6, 23, 12, 0, 0},
       {2011, 6, 23, 9, 0, 0},
       {2011, 6, 23, 16, 0, 0}},
      // Sections below the head end later (clock set forward, then back).
      {{2011, 6, 23, 14, 0, 0},
       {2011, 6, 23, 16, 0, 0},
       {2011, 6, 23, 15, 0, 0},
       {2011, 6, 24, 1, 0, 0},
       {2011, 6, 23, 14, 0, 0},
       {2011, 6, 24, 1, 0, 0}},
  };
  // Start and end are chosen independently. In the second row the start is the earlier of 14:00
  // and 09:00 and the end the later of 16:00 and 12:00, so the period runs from 09:00 to 16:00,
  // including the two hours between the sections.
  for (const row& r : rows) {
    uint8_t record[WORK_DIR_BYTES] = {};
    put_time_record(record, 44, r.w3);
    put_time_record(record, 76, r.w4);
    put_time_record(record, 172, r.w6);
    put_time_record(record, 204, r.w7);
    int64_t first = 0, last = 0;
    ASSERT_TRUE(work_dir_period(record, &first, &last));
    EXPECT_EQ(first, at(r.first));
    EXPECT_EQ(last, at(r.last));
  }
  uint8_t bad[WORK_DIR_BYTES] = {};
  put_time_record(bad, 44, {2011, 13, 1, 0, 0, 0});
  put_time_record(bad, 76, {2011, 6, 31, 0, 0, 0});
  // With the second pair unset, the two impossible dates are all the record offers, so there is no
  // period to return.
  put_time_record(bad, 172, unset);
  put_time_record(bad, 204, unset);
  int64_t first = 0, last = 0;
  EXPECT_FALSE(work_dir_period(bad, &first, &last)) << "month 13 and June 31 are no dates";
}

TEST(SearchWalk, EmptyWindowFindsNothingAndClosesEverything) {
  fake_adapter fake;
  fake.add_partition(0, {2011, 6, 23, 8, 0, 0}, {2011, 6, 23, 20, 0, 0});
  fake.add(rec(0, 0, {2011, 6, 23, 9, 0, 0}, 10, 0, 0, 0x100));
  // The window lies inside the partition's period, so the directory is listed and the recording of
  // 09:00-10:00 is rejected by its times. The second window is past the period altogether.
  EXPECT_TRUE(walk(fake, {2011, 6, 23, 12, 0, 0}, {2011, 6, 23, 13, 0, 0}).empty());
  EXPECT_TRUE(walk(fake, {2011, 6, 24, 0, 0, 0}, {2011, 6, 25, 0, 0, 0}).empty())
      << "window after the partition's period";
}

TEST(SearchWalk, PagesOfAHundred) {
  // A total of exactly 100 is the edge case: a full page does not tell whether more follow, so one
  // more fetch is needed and returns 0.
  for (int total : {100, 250}) {
    fake_adapter fake;
    fake.add_partition(0, DAY_START, DAY_END);
    for (int i = 0; i < total; ++i)
      fake.add(rec(0, 0, {2011, 6, 23, i / 60, i % 60, 0}, i / 60, i % 60, 30, 0x100 + i));
    search_context context;
    context.io = &fake.io();
    // The context is filled by hand because this test drives begin_search and fetch_entries itself
    // instead of going through walk_search_pages.
    context.all_channels = 1;
    std::vector<int> pages;
    std::vector<uint32_t> clusters;
    int got = begin_search(100, at(DAY_START), at(DAY_END), 0, context, 0, 'T');
    for (;;) {
      pages.push_back(got);
      for (int i = 0; i < got; ++i) {
        unsigned cluster = 0;
        // The name carries the cluster in hex after "[@". Numbered from 0x100 upwards, it
        // identifies the recording and shows its place in the walk. It is read before the next
        // fetch refills the page.
        std::sscanf(std::strstr(context.page[i].result.name, "[@"), "[@%x]", &cluster);
        clusters.push_back(cluster);
      }
      // A page that is not full ends the walk, so 250 recordings take three pages and no extra
      // fetch.
      if (got != 100) break;
      got = fetch_entries(context);
    }
    release_search(context);
    EXPECT_EQ(fake.open_handles(), 0);
    const std::vector<int> expected = total == 100 ? std::vector<int>{100, 0}
                                                   : std::vector<int>{100, 100, 50};
    EXPECT_EQ(pages, expected) << total << " matches";
    // Must hold before the loop below indexes clusters up to total.
    ASSERT_EQ(clusters.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) EXPECT_EQ(clusters[i], 0x100u + i) << "walk order";
  }
}

TEST(SearchWalk, FetchWithAnEmptyPageFetchesNothing) {
  fake_adapter fake;
  fake.add_partition(0, DAY_START, DAY_END);
  fake.add(rec(0, 0, {2011, 6, 23, 9, 0, 0}, 10, 0, 0, 0x100));
  search_context context;
  context.io = &fake.io();
  // A page size of 0 returns 0 although a recording matches, and release_search must still leave
  // no handle open.
  EXPECT_EQ(begin_search(0, at(DAY_START), at(DAY_END), 0, context, 0, 'T'), 0);
  release_search(context);
  EXPECT_EQ(fake.open_handles(), 0);
}

TEST(SearchWalk, WindowMatchesByStartOrEndWithEndsIncluded) {
  struct row {
    civil_time from, to;
    bool match;
  };
  // The recording runs from 09:00 to 11:00 and matches if its start or its end lies in the window.
  // 10:00-12:00 holds the end and 08:00-10:00 the start, and a window of one second on either end
  // is enough. 09:30-10:30 lies wholly inside the recording and holds neither, so it does not
  // match. The last two rows miss by one second on each side.
  const row rows[] = {
      {{2011, 6, 23, 10, 0, 0}, {2011, 6, 23, 12, 0, 0}, true},
      {{2011, 6, 23, 8, 0, 0}, {2011, 6, 23, 10, 0, 0}, true},
      {{2011, 6, 23, 9, 0, 0}, {2011, 6, 23, 9, 0, 0}, true},
      {{2011, 6, 23, 11, 0, 0}, {2011, 6, 23, 11, 0, 0}, true},
      {{2011, 6, 23, 9, 30, 0}, {2011, 6, 23, 10, 30, 0}, false},
      {{2011, 6, 23, 11, 0, 1}, {2011, 6, 23, 12, 0, 0}, false},
      {{2011, 6, 23, 7, 0, 0}, {2011, 6, 23, 8, 59, 59}, false},
  };
  fake_adapter fake;
  fake.add_partition(0, DAY_START, DAY_END);
  fake.add(rec(0, 0, {2011, 6, 23, 9, 0, 0}, 11, 0, 0, 0x100));
  for (const row& r : rows) {
    EXPECT_EQ(walk(fake, r.from, r.to).size(), r.match ? 1u : 0u)
        << r.from.hour << ":" << r.from.minute << " - " << r.to.hour << ":" << r.to.minute;
  }
}

TEST(SearchWalk, TypeLetterFiltersNames) {
  fake_adapter fake;
  fake.add_partition(0, DAY_START, DAY_END);
  fake.add(rec(0, 0, {2011, 6, 23, 9, 0, 0}, 9, 10, 0, 0x100, "R"));
  fake.add(rec(0, 0, {2011, 6, 23, 10, 0, 0}, 10, 10, 0, 0x101, "A"));
  fake.add(rec(0, 0, {2011, 6, 23, 11, 0, 0}, 11, 10, 0, 0x102, "M"));
  fake.add(rec(0, 0, {2011, 6, 23, 12, 0, 0}, 12, 10, 0, 0x103, "C"));
  fake_recording bare = rec(0, 0, {2011, 6, 23, 13, 0, 0}, 13, 10, 0, 0x104);
  // Without a bracketed field this recording has no type, so it is counted among the five for T
  // and missing from the searches for a letter.
  bare.name_override = "13.00.00-13.10.00.dav";
  fake.add(bare);
  EXPECT_EQ(walk(fake, DAY_START, DAY_END, 0, 'T').size(), 5u);
  for (char letter : {'R', 'A', 'M', 'C'}) {
    const auto found = walk(fake, DAY_START, DAY_END, 0, letter);
    ASSERT_EQ(found.size(), 1u) << letter;
    EXPECT_EQ(name_type_text(found[0].entry.result.name), std::string(1, letter));
  }
}

TEST(SearchWalk, AllChannelsInChannelOrderAndOneChannelAlone) {
  fake_adapter fake;
  fake.add_partition(0, DAY_START, DAY_END);
  // Added out of channel order and with the earliest time on the highest channel, so neither the
  // order of adding nor the order of time would give the expected result.
  fake.add(rec(0, 2, {2011, 6, 23, 8, 0, 0}, 8, 30, 0, 0x100));
  fake.add(rec(0, 0, {2011, 6, 23, 9, 0, 0}, 9, 30, 0, 0x101));
  fake.add(rec(0, 4, {2011, 6, 23, 7, 0, 0}, 7, 30, 0, 0x102));
  fake.add(rec(0, 1, {2011, 6, 23, 10, 0, 0}, 10, 30, 0, 0x103));
  const auto all = walk(fake, DAY_START, DAY_END);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].entry.channel, 0);
  EXPECT_EQ(all[1].entry.channel, 1);
  EXPECT_EQ(all[2].entry.channel, 2);
  EXPECT_EQ(all[3].entry.channel, 4);
  // A listing is asked for on each channel, including those without recordings.
  EXPECT_EQ(fake.patterns().size(), 129u) << "channels 001 to 129, one day each";
  EXPECT_EQ(fake.patterns().back(), "/mnt/idea0/2011-06-23/129/*");

  fake_adapter one;
  one.add_partition(0, DAY_START, DAY_END);
  one.add(rec(0, 4, {2011, 6, 23, 7, 0, 0}, 7, 30, 0, 0x102));
  one.add(rec(0, 3, {2011, 6, 23, 7, 0, 0}, 7, 30, 0, 0x103));
  const auto five = walk(one, DAY_START, DAY_END, 5);
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].entry.channel, 4);
  // Choosing one channel limits the listing as well: channel 3, stored under 004, is not even
  // looked at.
  EXPECT_EQ(one.patterns(), (std::vector<std::string>{"/mnt/idea0/2011-06-23/005/*"}));
}

// The channel is the outer loop and the partition the inner one. The recording of June 20 is the
// oldest, but it is on the second channel and comes third.
TEST(SearchWalk, TwoPartitionsEachOverTheirOwnDays) {
  fake_adapter fake;
  fake.add_partition(0, {2011, 6, 20, 8, 0, 0}, {2011, 6, 21, 20, 0, 0});
  fake.add_partition(1, {2011, 6, 22, 8, 0, 0}, {2011, 6, 23, 20, 0, 0});
  fake.add(rec(1, 0, {2011, 6, 22, 9, 0, 0}, 9, 30, 0, 0x200));
  fake.add(rec(0, 0, {2011, 6, 21, 9, 0, 0}, 9, 30, 0, 0x100));
  fake.add(rec(0, 1, {2011, 6, 20, 9, 0, 0}, 9, 30, 0, 0x101));
  fake.add(rec(1, 1, {2011, 6, 23, 9, 0, 0}, 9, 30, 0, 0x201));
  // The window is wider than both periods, so the periods decide which days are listed: June 19
  // and the days after the 23rd are not asked for.
  const auto found = walk(fake, {2011, 6, 19, 0, 0, 0}, {2011, 6, 30, 0, 0, 0});
  ASSERT_EQ(found.size(), 4u);
  const int expect_part[] = {0, 1, 0, 1}, expect_channel[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(found[i].entry.partition, expect_part[i]) << i;
    EXPECT_EQ(found[i].entry.channel, expect_channel[i]) << i;
  }
  // Two days on each of two partitions make four listings before the walk turns to channel 002.
  const std::vector<std::string> first_channel(fake.patterns().begin(), fake.patterns().begin() + 4);
  EXPECT_EQ(first_channel,
            (std::vector<std::string>{"/mnt/idea0/2011-06-20/001/*", "/mnt/idea0/2011-06-21/001/*",
                                      "/mnt/idea1/2011-06-22/001/*", "/mnt/idea1/2011-06-23/001/*"}));
}

TEST(SearchWalk, WindowClipsThePartitionsDays) {
  fake_adapter fake;
  fake.add_partition(0, {2011, 6, 1, 8, 0, 0}, {2011, 6, 30, 20, 0, 0});
  // The window covers 13 hours but touches two dates. Directories hold whole days, so both are
  // listed, and the times within them are compared afterwards.
  walk(fake, {2011, 6, 10, 12, 0, 0}, {2011, 6, 11, 1, 0, 0}, 1);
  EXPECT_EQ(fake.patterns(),
            (std::vector<std::string>{"/mnt/idea0/2011-06-10/001/*", "/mnt/idea0/2011-06-11/001/*"}));
}

// A name holds times without a date, so the day comes from the directory. A recording that crosses
// midnight is listed under both of its days, and the walk must work out the start day and report
// it once. For 23.50.00-00.10.00, the listing of the 22nd gives the start day itself, while in the
// listing of the 23rd the start belongs to the day before.
TEST(SearchWalk, RecordingAcrossMidnightIsFoundOnceWithItsRealDates) {
  fake_adapter fake;
  fake.add_partition(0, {2011, 6, 22, 0, 0, 0}, {2011, 6, 24, 23, 0, 0});
  // First name of its own start day's directory, and first of the next day's.
  fake.add(rec(0, 0, {2011, 6, 22, 23, 50, 0}, 0, 10, 0, 0x100));
  fake.add(rec(0, 0, {2011, 6, 23, 8, 0, 0}, 8, 10, 0, 0x101));
  // A later name of its start day's directory that crosses into the 24th.
  fake.add(rec(0, 0, {2011, 6, 23, 23, 30, 0}, 0, 20, 0, 0x102));

  const auto found = walk(fake, {2011, 6, 22, 0, 0, 0}, {2011, 6, 24, 23, 0, 0}, 1);
  ASSERT_EQ(found.size(), 3u) << "each recording once";
  EXPECT_EQ(start_text(found[0].entry), "2011-06-22 23:50:00");
  EXPECT_EQ(end_text(found[0].entry), "2011-06-23 00:10:00");
  // The name after the crossing one in the 23rd's directory keeps that day; the step back by one
  // day must not carry over to it.
  EXPECT_EQ(start_text(found[1].entry), "2011-06-23 08:00:00");
  EXPECT_EQ(end_text(found[1].entry), "2011-06-23 08:10:00");
  EXPECT_EQ(start_text(found[2].entry), "2011-06-23 23:30:00");
  EXPECT_EQ(end_text(found[2].entry), "2011-06-24 00:20:00");
}

TEST(SearchWalk, WalkBeginningOnTheLaterDayKeepsTheCrossingRecording) {
  fake_adapter fake;
  fake.add_partition(0, {2011, 6, 22, 0, 0, 0}, {2011, 6, 24, 23, 0, 0});
  fake.add(rec(0, 0, {2011, 6, 22, 23, 50, 0}, 0, 10, 0, 0x100));
  // The walk starts with the 23rd, so the 22nd has not reported this recording and it must not be
  // dropped as a repeat. Its start is outside the window, but its end at 00:10 is inside.
  const auto found = walk(fake, {2011, 6, 23, 0, 0, 0}, {2011, 6, 23, 1, 0, 0}, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(start_text(found[0].entry), "2011-06-22 23:50:00");
  EXPECT_EQ(end_text(found[0].entry), "2011-06-23 00:10:00");
  EXPECT_EQ(fake.patterns(), (std::vector<std::string>{"/mnt/idea0/2011-06-23/001/*"}));
}

TEST(SearchWalk, PartitionWhoseClockWasSetBackIsSearchedOverItsOlderSections) {
  fake_adapter fake;
  // Sections above the write head cover 14:00-16:00; the older ones below it
  // (recorded before the clock was set back) 09:00-12:00.
  fake.add_partition(0, {2011, 6, 23, 14, 0, 0}, {2011, 6, 23, 16, 0, 0}, {2011, 6, 23, 9, 0, 0},
                     {2011, 6, 23, 12, 0, 0});
  fake.add(rec(0, 0, {2011, 6, 23, 10, 0, 0}, 11, 0, 0, 0x100));
  // The window of 10:00-12:00 does not touch 14:00-16:00. The recording is found only if the
  // period also takes in the older sections.
  const auto found = walk(fake, {2011, 6, 23, 10, 0, 0}, {2011, 6, 23, 12, 0, 0});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(start_text(found[0].entry), "2011-06-23 10:00:00");
}

TEST(SearchWalk, UnusableNamesAndPartitionsAreSkipped) {
  fake_adapter fake;
  fake.add_partition(0, DAY_START, DAY_END);
  fake.add_partition_without_work_dir(1);
  fake.add_partition(2, DAY_START, DAY_END);
  // Overwrites the dates that add_partition put in place, so the partition has a work directory
  // but its main start and end cannot be used.
  put_time_record(fake.work_dir(2), 44, {2011, 2, 30, 0, 0, 0});  // no such day
  put_time_record(fake.work_dir(2), 76, {2011, 6, 23, 25, 0, 0});
  fake.add(rec(0, 0, {2011, 6, 23, 9, 0, 0}, 9, 30, 0, 0x100));
  fake_recording bad = rec(0, 0, {2011, 6, 23, 10, 0, 0}, 10, 30, 0, 0x101);
  // Minute 61 makes the name unreadable. The recording is passed over and the walk goes on with
  // the others.
  bad.name_override = "10.00.00-10.61.00[R][@101][0].dav";
  fake.add(bad);
  // These two would match by time and channel, so they would turn up if their partitions were
  // searched.
  fake.add(rec(1, 0, {2011, 6, 23, 9, 0, 0}, 9, 30, 0, 0x200));
  fake.add(rec(2, 0, {2011, 6, 23, 9, 0, 0}, 9, 30, 0, 0x300));
  const auto found = walk(fake, DAY_START, DAY_END, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].entry.partition, 0);
  // rfind from position 0 tests for a prefix: the other partitions must not even be listed.
  for (const std::string& p : fake.patterns()) EXPECT_EQ(p.rfind("/mnt/idea0/", 0), 0u) << p;
}

TEST(SearchWalk, NoPartitionOverlapsEndsTheWalkOnEveryChannel) {
  fake_adapter fake;
  fake.add_partition(0, {2011, 6, 1, 0, 0, 0}, {2011, 6, 2, 0, 0, 0});
  EXPECT_TRUE(walk(fake, DAY_START, DAY_END).empty());
  // The periods are compared before a directory is asked for, so a walk over all channels makes no
  // listing at all.
  EXPECT_TRUE(fake.patterns().empty());
}

TEST(SearchWalk, DaysStayWholeAcrossDaylightSavingChanges) {
  // Central European rules: March 27, 2011 has 23 hours and October 30 has 25. Adding 86400
  // seconds to midnight of the 27th gives 01:00 on the 28th, and adding it to midnight of October
  // 30 gives 23:00 on the same day, which would list that directory twice.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  fake_adapter fake;
  fake.add_partition(0, {2011, 3, 26, 0, 0, 0}, {2011, 10, 31, 0, 0, 0});
  fake.add(rec(0, 0, {2011, 3, 28, 0, 30, 0}, 1, 0, 0, 0x100));
  fake.add(rec(0, 0, {2011, 10, 31, 0, 30, 0}, 1, 0, 0, 0x101));
  const auto spring = walk(fake, {2011, 3, 26, 0, 0, 0}, {2011, 3, 28, 23, 0, 0}, 1);
  const auto autumn = walk(fake, {2011, 10, 29, 0, 0, 0}, {2011, 10, 31, 23, 0, 0}, 1);
  // UTC comes back before the checks, because a failing ASSERT leaves the test at once and the
  // later tests would run in the wrong zone. The entries hold dates and times as separate fields,
  // so their text does not change with the zone.
  setenv("TZ", "UTC", 1);
  tzset();
  // Both walks add to the same list: three days in spring and three in autumn, each day once.
  EXPECT_EQ(fake.patterns(),
            (std::vector<std::string>{"/mnt/idea0/2011-03-26/001/*", "/mnt/idea0/2011-03-27/001/*",
                                      "/mnt/idea0/2011-03-28/001/*", "/mnt/idea0/2011-10-29/001/*",
                                      "/mnt/idea0/2011-10-30/001/*", "/mnt/idea0/2011-10-31/001/*"}));
  ASSERT_EQ(spring.size(), 1u);
  ASSERT_EQ(autumn.size(), 1u);
  EXPECT_EQ(start_text(spring[0].entry), "2011-03-28 00:30:00");
  EXPECT_EQ(start_text(autumn[0].entry), "2011-10-31 00:30:00");
}
