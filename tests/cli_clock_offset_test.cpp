// The recorder clock offset on the command line: search windows stay in
// recorder time, and the listing gains the corrected real times, in both
// forms of the offset, backwards and across midnight.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapt_disk.h"
#include "core/manifest_reader.h"
#include "run_command.h"
#include "temp_dir.h"
#include "volume/fstime.h"

namespace {
// Opened in binary mode so the text is compared byte for byte. A file that cannot be opened gives
// an empty string, and the comparison with real output then fails.
std::string read_expected(const std::string& name) {
  std::ifstream in(std::string(RECLIFT_EXPECTED_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t at(unsigned day, unsigned h, unsigned m) { return pack_time(12, 3, day, h, m, 0); }

// Channel 1: 2012-03-14 09:00-09:03 and 23:50-00:20 across midnight.
class CliClockOffset : public testing::Test {
 protected:
  temp_dir dir;
  // The initialiser uses dir, so dir must stay declared above it: members are initialised in the
  // order of declaration.
  std::string image = dir.file("disk.img");
  adapt_disk disk{200000, 64};

  // The recordings lie next to each other, at cluster indexes 0 to 2 and 3 to 5. Three clusters of
  // 60 seconds run from 09:00 to 09:03, three of 600 seconds from 23:50 to 00:20. The tool runs as
  // a separate process and sees only the image file, so save must come last.
  void SetUp() override {
    add(0, at(14, 9, 0), 3, 60);
    add(3, at(14, 23, 50), 3, 600);
    disk.save(image);
  }
  void add(uint32_t index, uint32_t start, uint32_t clusters, int32_t seconds) {
    adapt_recording r;
    r.first_cluster = disk.cluster(index);
    r.clusters = clusters;
    r.start_time = start;
    r.seconds_per_cluster = seconds;
    r.head_length = 2;
    disk.add(r);
  }
  command_result cli(std::vector<std::string> args) {
    // The time zone is fixed, so the machine's own setting cannot change the output. The options
    // here go before the command, which is the first of args.
    std::vector<std::string> argv = {"env", "TZ=UTC", RECLIFT_CLI, "--read-only", "--drive", image};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }
  // The window covers the recorder's whole 14 March, which takes in the start of both recordings;
  // the offset does not move it.
  command_result search(const std::string& offset, bool json) {
    std::vector<std::string> args = {
        "search",         "--disk", "1", "--from", "2012-03-14 00:00:00", "--to", "2012-03-14 23:59:59",
        "--clock-offset", offset};
    if (json) args.push_back("--json");
    return cli(args);
  }
};
}  // namespace

TEST_F(CliClockOffset, SearchJsonShowsRecorderAndRealTimes) {
  // Recorder 9 h 10 min fast: 09:00 was 23:50 of the day before.
  const command_result back = search("-09:10:00", true);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, read_expected("cli_search_offset_back.json"));
  // The same offset as a pair of readings gives the same listing.
  const command_result pair = search("2012-03-14 12:00:00=2012-03-14 02:50:00", true);
  EXPECT_EQ(pair.status, 0) << pair.err;
  EXPECT_EQ(pair.out, back.out);
  // Recorder 15 min slow: 23:50 was 00:05 of the next day.
  const command_result ahead = search("2012-03-14 23:45:00=2012-03-15 00:00:00", true);
  EXPECT_EQ(ahead.status, 0) << ahead.err;
  EXPECT_EQ(ahead.out, read_expected("cli_search_offset_ahead.json"));
}

TEST_F(CliClockOffset, TextListingAppendsRealTimesAndWindowStaysRecorderTime) {
  // Only 09:00 lies in the window, which is in recorder time.
  const command_result r = cli({"search", "--disk", "1", "--from", "2012-03-14 08:00:00", "--to",
                                "2012-03-14 10:00:00", "--clock-offset", "+00:30:00"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string tail = "\t2012-03-14 09:30:00\t2012-03-14 09:33:00\n";
  ASSERT_GT(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  // The first newline is also the last character, so the output is a single line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one recording";
}

// The offset is 9999-12-31 12:00:00 less 2012-03-14 00:00:00. Added to the window's start it gives
// a time still in range, but the window's end, 23:59:59 later, falls on 1 January 10000 at
// 11:59:59. The command must stop with status 2 and list nothing.
TEST_F(CliClockOffset, AnOffsetPastTheYear9999IsRefusedWithItsCause) {
  const command_result r = search("2012-03-14 00:00:00=9999-12-31 12:00:00", false);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "reclift-cli: --clock-offset 2012-03-14 00:00:00=9999-12-31 12:00:00: the real times of the window "
      "would fall outside the years 1900 to 9999\n");
}

TEST_F(CliClockOffset, MalformedOffsetIsAUsageError) {
  // In turn: no sign, 60 minutes, no reading after the equals sign, and no time at all.
  for (const char* bad : {"01:00:00", "+1:60:00", "2012-03-14 12:00:00=", "now"}) {
    const command_result r = search(bad, false);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err.rfind("reclift-cli: --clock-offset", 0), 0u) << r.err;
  }
}

// The pair means +15 minutes. The manifest has to keep it both as the worked-out +00:15:00 and as
// it was typed, and hold recorder times next to the corrected ones: the second end, 00:20 on 15
// March, becomes 00:35.
TEST_F(CliClockOffset, ManifestRecordsTheOffsetAndRealTimes) {
  const std::string dest = dir.file("out");
  const command_result r = cli({"download", "--disk", "1", "--from", "2012-03-14 00:00:00", "--to",
                                "2012-03-14 23:59:59", "--dest", dest, "--clock-offset",
                                "2012-03-14 23:45:00=2012-03-15 00:00:00"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(dest + "/reclift-manifest.csv");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text.rfind("destination,", 0), 0u) << "the first line is the header";
  manifest_contents m;
  std::string error;
  ASSERT_TRUE(parse_manifest(text, &m, &error)) << error;
  EXPECT_EQ(m.offset.seconds, 15 * 60);
  ASSERT_EQ(m.rows.size(), 2u);
  const struct {
    const char *start, *end, *real_start, *real_end;
  } expected[] = {
      {"2012-03-14 09:00:00", "2012-03-14 09:03:00", "2012-03-14 09:15:00", "2012-03-14 09:18:00"},
      {"2012-03-14 23:50:00", "2012-03-15 00:20:00", "2012-03-15 00:05:00", "2012-03-15 00:35:00"}};
  for (size_t i = 0; i < m.rows.size(); ++i) {
    EXPECT_EQ(m.rows[i].at("start"), expected[i].start);
    EXPECT_EQ(m.rows[i].at("end"), expected[i].end);
    EXPECT_EQ(m.rows[i].at("real_start"), expected[i].real_start);
    EXPECT_EQ(m.rows[i].at("real_end"), expected[i].real_end);
    EXPECT_EQ(m.rows[i].at("status"), "ok");
    EXPECT_EQ(m.rows[i].at("clock_offset"), "+00:15:00");
    EXPECT_EQ(m.rows[i].at("clock_offset_given"), "2012-03-14 23:45:00=2012-03-15 00:00:00");
  }
  // Any CSV reader takes the file as it is: the header, then one row per file.
  const command_result csv = run_command(
      {"python3", "-c",
       "import csv,sys\n"
       "rows=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
       "print(len(rows)); print(rows[1]['real_end']); print(rows[0]['clock_offset'])",
       dest + "/reclift-manifest.csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "2\n2012-03-15 00:35:00\n+00:15:00\n");
}
