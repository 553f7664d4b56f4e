// End to end: images made by the test helpers, listed and read with
// reclift-cli, content compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapt_disk.h"
#include "print_capture.h"
#include "run_command.h"
#include "temp_dir.h"
#include "volume/fstime.h"

namespace {

// Lists and copies recordings from a generated image through reclift-cli and compares names, sizes
// and bytes with what the generator says it stored. The fixture only fills the disk in memory;
// each test must save it to the image file before running the command. Damage to the index is
// therefore done before the save, and cutting the image short after it. Recordings are recognised
// in listings by the first cluster written in their names, so the layout set up by the fixture
// also fixes the names in literal paths and expected files.
struct run_result {
  int status;
  std::string out;
};

// The arguments go to a shell as they stand, so callers must quote paths that hold * or brackets.
// UTC keeps the output independent of the machine's time zone. Standard error is dropped here;
// tests that check it run the shell command themselves.
run_result run_cli(const std::string& image, const std::string& args) {
  command_result c = run_shell("TZ=UTC " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                               shell_quoted(image) + " " + args);
  return {c.status, c.out};
}

// Only text ended by a newline counts as a line: "a\nb" gives just "a", and empty text gives
// nothing.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// The date is in March 2012; the year is passed as 12.
uint32_t at(unsigned day, unsigned h, unsigned m, unsigned s) { return pack_time(12, 3, day, h, m, s); }

// Two channels recorded at once over two days: their clusters alternate,
// each channel's cluster starting 30 seconds after the other's.
class CliRead : public ::testing::Test {
 protected:
  temp_dir dir;
  std::string image = dir.file("disk.img");
  adapt_disk disk{200000, 64};
  // Kept in the order added, so that tests can ask the disk for the expected bytes of each
  // recording.
  std::vector<adapt_recording> recs;
  void SetUp() override {
    for (uint32_t i = 0; i < 4; ++i) {
      adapt_recording r;
      // Recordings 0 and 1 take clusters 0 to 9 in turn, five each with stride 2; recordings 2 and
      // 3 start at 10 and 11, just past them, so no cluster is used twice.
      r.first_cluster = disk.cluster(i < 2 ? i : 8 + i);
      r.clusters = 5;
      r.stride = 2;
      // Counted from 0 here, but the folders count from 1: channel 0 is listed under 001.
      r.channel = i % 2;
      r.start_time = i < 2 ? at(14, 22, 0, 30 * i) : at(15, 1, 0, 30 * (i - 2));
      r.end_length = static_cast<uint16_t>(17 + 2 * i);  // odd sector counts
      // Recording 0 has a head length of 0 and the others 1 to 3, so both cases are copied.
      r.head_length = static_cast<uint16_t>(i);
      disk.add(r);
      recs.push_back(r);
    }
  }
};

TEST_F(CliRead, ListsDaysAndRecordingsAndCopiesThemExactly) {
  disk.save(image);
  run_result days = run_cli(image, "ls '/mnt/idea0/*'");
  EXPECT_EQ(days.status, 0);
  EXPECT_EQ(days.out, "2012-03-14\n2012-03-15\n");
  size_t copied = 0;
  for (const char* day : {"2012-03-14", "2012-03-15"}) {
    for (int channel = 1; channel <= 2; ++channel) {
      char pattern[64];
      std::snprintf(pattern, sizeof pattern, "/mnt/idea0/%s/%03d", day, channel);
      run_result ls = run_cli(image, std::string("ls '") + pattern + "/*'");
      ASSERT_EQ(ls.status, 0) << pattern;
      // Each line is the name, a tab and the size in bytes.
      for (const std::string& line : lines(ls.out)) {
        const std::string name = line.substr(0, line.find('\t'));
        const uint64_t size = std::stoull(line.substr(name.size() + 1));
        const adapt_recording* r = nullptr;
        // The first cluster in hexadecimal, as in "[@3f]", is different for each recording and so
        // tells which one a name stands for.
        for (const auto& rec : recs) {
          char tag[32];
          std::snprintf(tag, sizeof tag, "[@%x]", rec.first_cluster);
          if (name.find(tag) != std::string::npos) r = &rec;
        }
        // Must stop the test here, as the pointer is used next.
        ASSERT_NE(r, nullptr) << line;
        EXPECT_EQ(size, disk.stream_bytes(*r)) << line;
        run_result cat = run_cli(image, std::string("cat '") + pattern + "/" + name + "'");
        EXPECT_EQ(cat.status, 0) << name;
        EXPECT_EQ(cat.out.size(), size) << name;
        const std::vector<uint8_t> want = disk.stream_of(*r);
        // Compared inside EXPECT_TRUE so that a failure does not print the whole binary content.
        EXPECT_TRUE(std::string(want.begin(), want.end()) == cat.out) << name;
        ++copied;
      }
    }
  }
  // Without this count, empty listings would skip the inner loop and the test would pass with
  // nothing compared.
  EXPECT_EQ(copied, 4u);
}

TEST_F(CliRead, WholeRecordingListingMatchesTheExpectedFile) {
  disk.save(image);
  run_result ls = run_cli(image, "ls '/mnt/idea0/2012-03-14/000/*'");
  EXPECT_EQ(ls.status, 0);
  EXPECT_EQ(ls.out, read_expected("cli_ls_recordings.txt"));
  run_result wd = run_cli(image, "workdir /mnt/idea0");
  EXPECT_EQ(wd.status, 0);
  EXPECT_EQ(wd.out, read_expected("cli_workdir.txt"));
  run_result json = run_cli(image, "ls --json '/mnt/idea0/2012-03-14/000/*'");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, read_expected("cli_ls_recordings.json"));
  run_result days = run_cli(image, "ls --json '/mnt/idea0/*'");
  EXPECT_EQ(days.out, "[\n  {\"name\": \"2012-03-14\"},\n  {\"name\": \"2012-03-15\"}\n]\n");
}

// The core's diagnostics (banner, tables) only on request: -v on standard
// error, --log into a file; without them a listing's standard error is empty.
TEST_F(CliRead, CoreMessagesOnlyWithVerboseOrALog) {
  disk.save(image);
  const std::string cli = "TZ=UTC '" + std::string(RECLIFT_CLI) + "' --drive '" + image + "' ";
  const std::string log = dir.file("core.log"), err = dir.file("err.txt");
  // Runs ls with the given options and returns its standard error; the listing itself is thrown
  // away, and each call overwrites the same file.
  auto err_of = [&](const std::string& options) {
    EXPECT_EQ(std::system((cli + options + " ls '/mnt/idea0/*' >/dev/null 2>'" + err + "'").c_str()), 0);
    std::ifstream in(err);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(err_of(""), "");
  const std::string verbose = err_of("-v");
  EXPECT_NE(verbose.find("ZIZO Version"), std::string::npos) << verbose;
  EXPECT_EQ(err_of("--log '" + log + "'"), "");
  std::ifstream in(log);
  // The log must hold exactly what -v printed, although the two come from separate runs.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), verbose);
  run_result version = run_cli(image, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("reclift-cli ") + RECLIFT_VERSION + "\n");
}

TEST_F(CliRead, ExitStatusesTellNothingFoundFromNoPartition) {
  disk.save(image);
  // A pattern that matches nothing on an existing partition is an empty success; a partition that
  // is not there, or a single file that is not found, is status 1.
  run_result empty = run_cli(image, "ls '/mnt/idea0/2013-01-01/001/*'");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(run_cli(image, "ls '/mnt/idea1/*'").status, 1);
  EXPECT_EQ(run_cli(image, "ls '/mnt/ideb0/2012-03-14/001/*'").status, 1);
  EXPECT_EQ(run_cli(image, "cat '/mnt/idea0/2012-03-16/001/07.00.00-07.01.00[R][@0][0].dav'").status, 1);
  EXPECT_EQ(run_cli(image, "workdir /mnt/idea3").status, 1);
}

// A folder path lists that folder's entries, as ls lists a folder, with or
// without a final "/*"; a path that names nothing is one line on standard
// error and status 1. The whole transcript is the expected file.
TEST_F(CliRead, FolderPathsListTheirEntriesAndMissingOnesFail) {
  disk.save(image);
  std::string transcript;
  for (const char* args :
       {"/mnt/idea0", "/mnt/idea0/", "/mnt/idea0/2012-03-14", "'/mnt/idea0/2012-03-14/*'",
        "/mnt/idea0/2012-03-14/002", "'/mnt/idea0/2012-03-14/002/22.00.30-22.05.30[R][@3f][0].dav'",
        "--json /mnt/idea0/2012-03-15", "--json /mnt/idea0/2012-03-15/001", "/mnt/idea0/2012-03-16",
        "'/mnt/idea0/2012-03-16/*'", "/mnt/idea0/2012-03-14/003",
        "'/mnt/idea0/2012-03-14/001/22.00.30-22.05.30[R][@3f][0].dav'", "/mnt/idea0/2012-3-14",
        "/mnt/idea0/2012-03-14/1", "/mnt/idea0/2012-03-14/002/x/y", "/mnt/idea0/x", "/mnt/idea2"}) {
    // Run directly because the transcript needs standard error too.
    const command_result c = run_shell("TZ=UTC " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                                       shell_quoted(image) + " ls " + args);
    // Output always comes before errors in the transcript, whatever order they were written in.
    transcript += std::string("$ ls ") + args + "\n" + c.out + c.err + "exit " + std::to_string(c.status) +
                  "\n";
  }
  EXPECT_EQ(transcript, read_expected("cli_ls_folders.txt"));
}

TEST_F(CliRead, BrokenChainEndsTheCopyWithAnError) {
  // The third cluster of recording 0 is marked as a file start: the chain
  // ends there, short of the size the stream holds.
  const adapt_recording& r = recs[0];
  // Two strides on from the first cluster is the third one of this recording; the cluster between
  // belongs to the other channel.
  const uint32_t broken = r.first_cluster + 2 * r.stride;
  // The index has one byte per cluster. Cluster 600, for example, is byte 88 of the second index
  // sector: 600 / 512 = 1, 600 % 512 = 88.
  disk.disk().sector(disk.header().start_sector + disk.header().index_off +
                     broken / 512)[broken % 512] = static_cast<uint8_t>(0x80 | r.channel);
  disk.save(image);
  char path[128];
  std::snprintf(path, sizeof path, "/mnt/idea0/2012-03-14/001/22.00.00-22.05.00[R][@%x][0].dav",
                r.first_cluster);
  run_result cat = run_cli(image, std::string("cat '") + path + "'");
  EXPECT_EQ(cat.status, 1);
  // What was copied before the break may still be written, so only a shorter output is required,
  // not an empty one.
  EXPECT_LT(cat.out.size(), disk.stream_bytes(r));
}

// A recording whose sectors lie past the end of the image cannot be read
// whole: the error names the sectors that failed and their partition.
TEST_F(CliRead, ReadErrorNamesTheSectorsThatFailed) {
  const adapt_recording& r = recs[0];
  disk.save(image);
  const pdp_t& h = disk.header();
  // First sector of the recording's third cluster, counted from the start of the disk. The first
  // two clusters lie below it and stay readable, so the copy starts and then fails.
  const uint64_t cut = h.start_sector + h.data_off +
                       uint64_t{r.first_cluster + 2 * r.stride} * h.sec_pre_clus;
  ASSERT_EQ(truncate(image.c_str(), static_cast<off_t>(cut * 512)), 0);
  char path[128];
  std::snprintf(path, sizeof path, "/mnt/idea0/2012-03-14/001/22.00.00-22.05.00[R][@%x][0].dav",
                r.first_cluster);
  const command_result cat = run_shell("TZ=UTC " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                                       shell_quoted(image) + " cat '" + path + "'");
  EXPECT_EQ(cat.status, 1);
  EXPECT_EQ(cat.err.rfind("reclift-cli: read error after ", 0), 0u) << cat.err;
  // The failed range must begin at the very sector where the image was cut, as a disk sector, not
  // one relative to the partition.
  EXPECT_NE(cat.err.find("sectors " + std::to_string(cut) + ".."), std::string::npos) << cat.err;
  EXPECT_NE(cat.err.find(" of disk 0, partition 0\n"), std::string::npos) << cat.err;
}

}  // namespace
