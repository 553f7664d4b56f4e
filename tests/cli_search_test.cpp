// End to end: images made by the test helpers, searched and downloaded with
// reclift-cli; listings compared whole, copies and manifest hashes checked
// against the bytes laid out on the image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "adapt_disk.h"
#include "core/sha256.h"
#include "manifest_reader.h"
#include "print_capture.h"
#include "run_command.h"
#include "temp_dir.h"
#include "volume/fstime.h"

// Drives the reclift-cli binary as a separate process and judges it by its exit status, its two
// output streams and the files it leaves. Each test first builds a disk image, with adapt_disk or
// the zizo-mkimage program, and saves it before the CLI starts, since the image file is all the
// two share. Short runs go through run_cli, which waits and returns everything at once. The
// interrupt and kill tests use spawn_download instead, watch the destination folder until a copy
// is under way, send a signal, then read the manifest and the copies.
extern char** environ;

namespace {
// The status starts at -1, so a result that was never filled in can't pass for exit status 0.
struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads in binary, so the bytes can be compared and hashed as they lie on disk. A file that can't
// be opened gives an empty string rather than an error, so callers check the size or the content.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image path is quoted here, but args is pasted into the shell command as it stands. Callers
// therefore put their own single quotes around times and pass paths through shell_quoted. TZ=UTC
// keeps the printed times independent of the machine's time zone.
run_result run_cli(const temp_dir&, const std::string& image, const std::string& args) {
  command_result c = run_shell("TZ=UTC " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                               shell_quoted(image) + " " + args);
  return {c.status, c.out, c.err};
}

// The last line of a text; the core's start-up lines come before the message.
std::string last_line(const std::string& text) {
  if (text.empty()) return "";
  // A final newline is left out of the search, or the last line would always be empty. For
  // "a\nb\n" end is 3, the newline before it is at 1, and substr(2, 1) gives "b". Text with no
  // earlier newline is returned from its start.
  const size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

// Times in March 2012: pack_time takes the year counted from 2000, so 12 is 2012.
uint32_t at(unsigned day, unsigned h, unsigned m) { return pack_time(12, 3, day, h, m, 0); }

// Channels 1, 2 and 5 on 2012-03-14, one recording crossing into the 15th,
// one alarm recording, and one on the 15th.
class CliSearch : public ::testing::Test {
 protected:
  // dir has to stay declared before image, because members are initialised in order and image's
  // initialiser calls dir.file.
  temp_dir dir;
  std::string image = dir.file("disk.img");
  adapt_disk disk{200000, 64};
  // Holds the recordings in the order SetUp adds them, which is not the order the CLI lists them
  // in. Tests pick entries by position, so a new recording belongs at the end of SetUp or the
  // indexes used below must change.
  std::vector<adapt_recording> recs;

  // index is the recording's first cluster counted through disk.cluster, and channel is
  // zero-based: 0, 1 and 4 here are printed by the CLI as 1, 2 and 5. The length in time is
  // clusters times seconds, so the alarm recording's 2 clusters of 60 seconds run from 09:30:00 to
  // 09:32:00.
  void add(uint32_t index, uint32_t channel, uint32_t start, uint32_t clusters, uint8_t record_type = 0,
           int32_t seconds = 60) {
    adapt_recording r;
    r.first_cluster = disk.cluster(index);
    r.clusters = clusters;
    r.channel = channel;
    r.start_time = start;
    r.seconds_per_cluster = seconds;
    r.record_type = record_type;
    r.head_length = 2;
    disk.add(r);
    recs.push_back(r);
  }
  void SetUp() override {
    // Each index is the previous one plus its cluster count (0+3=3, 3+2=5, 5+2=7, 7+3=10), so the
    // recordings lie side by side without overlapping. Lengthening one means moving all those
    // after it.
    add(0, 0, at(14, 9, 0), 3);
    add(3, 1, at(14, 9, 30), 2, 1);  // alarm
    add(5, 4, at(14, 10, 0), 2);
    add(7, 0, at(14, 23, 50), 3, 0, 600);  // 23:50 - 00:20 next day
    add(10, 1, at(15, 8, 0), 1);
    // Comes after the last add, since the CLI reads the saved file and not the disk object.
    disk.save(image);
  }
};
}  // namespace

// The window covers both days, so all five recordings match. The text and JSON forms are each
// compared with a stored file, so a change of one character in either layout fails here and calls
// for a new expected file.
TEST_F(CliSearch, ListsEveryMatchInWalkOrder) {
  const run_result r = run_cli(dir, image,
                               "search --disk 1 --from '2012-03-14 00:00:00' --to '2012-03-15 "
                               "23:59:59'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_expected("cli_search_all.txt"));

  const run_result json = run_cli(dir, image,
                                  "search --disk 1 --from '2012-03-14 00:00:00' --to "
                                  "'2012-03-15 23:59:59' --json");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, read_expected("cli_search_all.json"));
}

// Channel 2 has one recording on the 14th, the alarm one; its other is on the 15th and falls
// outside the window. A filter by channel and a filter by type A must therefore print the same
// single line.
TEST_F(CliSearch, ChannelTypeAndWindowNarrowTheListing) {
  const std::string day = "--from '2012-03-14 00:00:00' --to '2012-03-14 23:59:59'";
  const run_result ch2 = run_cli(dir, image, "search --disk 1 --channel 2 " + day);
  EXPECT_EQ(ch2.status, 0) << ch2.err;
  // The expected line is built from the recording itself: number, disk, start, end, channel,
  // bytes, then a 0 and the file name. The name carries the first cluster in lower-case hex
  // without a prefix, so it follows whatever cluster adapt_disk gave out.
  EXPECT_EQ(
      ch2.out, "1\tDisk1\t2012-03-14 09:30:00\t2012-03-14 09:32:00\t2\t" +
                   std::to_string(disk.stream_bytes(recs[1])) + "\t0\t09.30.00-09.32.00[A][@" +
                   [&] {
                     char hex[16];
                     std::snprintf(hex, sizeof hex, "%x", recs[1].first_cluster);
                     return std::string(hex);
                   }() +
                   "][0].dav\n");
  const run_result alarm = run_cli(dir, image, "search --disk 1 --type A " + day);
  EXPECT_EQ(alarm.out, ch2.out) << "the one alarm recording";
  const run_result motion = run_cli(dir, image, "search --disk 1 --type M " + day);
  // A search that is valid but finds nothing exits with 1 and leaves standard output empty, so a
  // script can tell it from a refused request, which exits with 2.
  EXPECT_EQ(motion.status, 1);
  EXPECT_EQ(motion.out, "");
  EXPECT_EQ(last_line(motion.err), "No record.");

  // The recording crossing midnight, found from the 15th alone.
  const run_result night = run_cli(dir, image,
                                   "search --disk 1 --from '2012-03-15 00:00:00' --to '2012-03-15 00:30:00'");
  EXPECT_EQ(night.status, 0) << night.err;
  // The recording overlaps the window only from 00:00 to 00:20, yet it is listed with its full
  // times, not cut to the window. It is numbered 1, as numbers count matches and not recordings on
  // the disk. rfind with position 0 tests for a prefix.
  ASSERT_EQ(night.out.rfind("1\tDisk1\t2012-03-14 23:50:00\t2012-03-15 00:20:00\t1\t", 0), 0u) << night.out;
}

// 250 matches are three pages of the walk: the text lines and the JSON
// objects join into one numbered listing and one array across the pages.
TEST(CliSearchPages, PagesJoinIntoOneListingAndOneArray) {
  temp_dir dir;
  const std::string image = dir.file("disk.img");
  adapt_disk disk{200000, 64};
  // Must stay larger than one page of the walk, or the joins between pages are no longer tested.
  constexpr int RECORDINGS = 250;
  for (int i = 0; i < RECORDINGS; ++i) {
    adapt_recording r;
    r.first_cluster = disk.cluster(static_cast<uint32_t>(i));
    r.clusters = 1;
    r.channel = static_cast<uint32_t>(i % 3);
    // One start per minute from 00:00, so i = 249 starts at 04:09, well inside the searched day.
    // At 50 seconds each, a recording ends 10 seconds before the next begins. The channels take
    // turns by i % 3, so the walk's order differs from the order of adding.
    r.start_time = pack_time(12, 3, 14, static_cast<unsigned>(i / 60), static_cast<unsigned>(i % 60), 0);
    r.seconds_per_cluster = 50;
    r.head_length = 2;
    disk.add(r);
  }
  disk.save(image);
  const std::string day = "search --disk 1 --from '2012-03-14 00:00:00' --to '2012-03-14 23:59:59'";
  const run_result text = run_cli(dir, image, day);
  ASSERT_EQ(text.status, 0) << text.err;
  std::istringstream lines(text.out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    // The tab after the number makes the match exact: a count that started again at 1 on the
    // second page would fail, and so would a skipped or repeated number.
    EXPECT_EQ(line.rfind(std::to_string(n) + "\tDisk1\t", 0), 0u) << line;
  }
  EXPECT_EQ(n, RECORDINGS);

  const run_result json = run_cli(dir, image, day + " --json");
  ASSERT_EQ(json.status, 0) << json.err;
  // Rebuilds the array from the objects found in the output, joined only by the separators that
  // are allowed. If the whole output equals the result, nothing else stands between the objects,
  // such as a second bracket pair or a missing comma where two pages meet.
  std::string expected_shape = "[";
  for (int i = 1; i <= RECORDINGS; ++i) {
    // The comma and space after the number keep index 1 from matching index 10. The second object,
    // for example, must begin with a comma, a newline, two spaces and {"index": 2, in that order.
    const std::string head = std::string(i > 1 ? "," : "") + "\n  {\"index\": " + std::to_string(i) + ", ";
    const size_t at = json.out.find(head);
    ASSERT_NE(at, std::string::npos) << i;
    // Takes the first closing brace as the object's end, which holds only while the listed objects
    // are flat and no value contains a brace.
    const size_t end = json.out.find('}', at);
    ASSERT_NE(end, std::string::npos);
    expected_shape += json.out.substr(at, end + 1 - at);
  }
  EXPECT_EQ(json.out, expected_shape + "\n]\n");
}

TEST_F(CliSearch, MessagesAndExitStatuses) {
  struct row {
    const char* args;
    int status;
    // Null marks a usage error: only its "reclift-cli: " prefix is checked, not the wording.
    // Otherwise this is the full last line of standard error.
    const char* err;
  };
  const row rows[] = {
      {"search --disk 1 --from '2012-03-16 00:00:00' --to '2012-03-16 23:59:59'", 1, "No record."},
      {"search --disk 2 --from '2012-03-14 00:00:00' --to '2012-03-14 23:59:59'", 2, "No record disk."},
      {"search --disk 1 --channel 129 --from '2012-03-14 00:00:00' --to '2012-03-14 23:59:59'", 2,
       "Channel Error!"},
      {"search --disk 1 --from '2012-03-14 10:00:00' --to '2012-03-14 09:59:59'", 2,
       "Start time later than end Time,error!"},
      {"search --disk 1 --from '2012-03-14 10:00' --to '2012-03-14 11:00:00'", 2, nullptr},
      {"search --disk 0 --from '2012-03-14 10:00:00' --to '2012-03-14 11:00:00'", 2, nullptr},
      {"search --disk 1 --type X --from '2012-03-14 10:00:00' --to '2012-03-14 11:00:00'", 2, nullptr},
      {"search --disk 1 --from '2012-02-30 10:00:00' --to '2012-03-14 11:00:00'", 2, nullptr},
      {"search --disk 1", 2, nullptr},
  };
  // Nothing may reach standard output on a failure, whatever the status. Each row's arguments are
  // added to the failure text, since the loop would otherwise not show which case broke.
  for (const row& r : rows) {
    const run_result got = run_cli(dir, image, r.args);
    EXPECT_EQ(got.status, r.status) << r.args;
    EXPECT_EQ(got.out, "") << r.args;
    // The core's messages follow its start-up lines, so the last line is compared. A usage error
    // must stand at the very start of standard error, which shows that no start-up line was
    // printed before it.
    if (r.err) {
      EXPECT_EQ(last_line(got.err), r.err) << r.args;
    } else {
      EXPECT_EQ(got.err.rfind("reclift-cli: ", 0), 0u)
          << "usage errors come before the disks are read: " << r.args;
    }
  }
}

// A destination that refuses files is named as such, not as one without room.
TEST_F(CliSearch, ADestinationThatRefusesFilesIsNotAWritableFolder) {
  // /proc is a folder that exists but lets no ordinary file be created in it, even by root, so the
  // test doesn't depend on who runs it.
  const run_result r = run_cli(
      dir, image, "download --disk 1 --from '2012-03-14 00:00:00' --to '2012-03-14 23:59:59' --dest /proc");
  EXPECT_EQ(r.status, 1);
  // The whole of standard error is compared, so the refusal also has to come without any start-up
  // lines before it.
  EXPECT_EQ(r.err, "reclift-cli: not a writable folder: /proc\nIO Error!\n");
}

TEST_F(CliSearch, DownloadCopiesExactlyAndHashesEveryFile) {
  const std::string dest = dir.file("out");
  // The destination is given with a trailing slash, while the paths checked below are built from
  // dest without one. A doubled slash in the manifest's paths would fail the prefix test.
  const run_result r = run_cli(dir, image,
                               "download --disk 1 --from '2012-03-14 00:00:00' --to "
                               "'2012-03-15 23:59:59' --dest " +
                                   shell_quoted(dest + "/"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(last_line(r.err), "Download Completely!");
  const std::string manifest = dest + "/reclift-manifest.csv";
  // Columns are looked up by name, so their order is free and a further column doesn't break the
  // test.
  const std::vector<std::string> columns = manifest_columns(manifest);
  for (const char* column : {"destination", "source", "disk", "folder", "partition", "channel", "start",
                             "end", "bytes", "sha256", "status", "reason", "listing", "clusters"})
    EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << column;
  const auto rows = manifest_rows(manifest);
  // Fatal, because the loop below indexes rows by the number of recordings.
  ASSERT_EQ(rows.size(), recs.size());
  // Walk order: channel 1 (09:00, 23:50), channel 2 (09:30, 08:00 on the 15th), channel 5.
  const size_t order[] = {0, 3, 1, 4, 2};
  // Pairs manifest row i with its recording through order: row 1, for example, is recs[3], the one
  // from 23:50. The rows come in walk order, by channel and then by start time, not in the order
  // of adding.
  for (size_t i = 0; i < recs.size(); ++i) {
    const adapt_recording& rec = recs[order[i]];
    const manifest_row& row = rows[i];
    const std::string& copy = row.at("destination");
    const std::vector<uint8_t> expected = disk.stream_of(rec);
    const std::string copied = slurp(copy);
    EXPECT_EQ(copied.size(), expected.size()) << copy;
    // The cast is needed because plain char may be signed: byte 0xFF would then be -1 on one side
    // and 255 on the other, and equal bytes would compare as different.
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), expected.begin(), [](char a, uint8_t b) {
      return static_cast<uint8_t>(a) == b;
    })) << copy;
    // Hashes the bytes laid out on the image, not the copy, so the manifest's hash is checked
    // against the source and not against the tool's own output.
    sha256_hash h;
    h.update(expected.data(), expected.size());
    EXPECT_EQ(row.at("sha256"), sha256_hash::hex(h.finish())) << copy;
    EXPECT_EQ(row.at("bytes"), std::to_string(expected.size()));
    EXPECT_EQ(row.at("status"), "ok");
    EXPECT_EQ(row.at("reason"), "");
    EXPECT_EQ(row.at("listing"), "listed");
    EXPECT_EQ(row.at("disk"), "Disk1");
    EXPECT_EQ(row.at("folder"), "Disk00_Part00");
    EXPECT_EQ(row.at("channel"), std::to_string(rec.channel + 1));
    EXPECT_EQ(copy.rfind(dest + "/Disk00_Part00/", 0), 0u) << copy;
  }
  // Row 1 is the recording that crosses midnight. It is filed under the day it starts, in the
  // folder of channel 1, and its path below the destination repeats its source path below
  // /mnt/idea0.
  EXPECT_EQ(rows[1].at("destination").substr(dest.size()),
            "/Disk00_Part00/2012-03-14/001/" +
                rows[1].at("source").substr(std::string("/mnt/idea0/2012-03-14/001/").size()));
  EXPECT_EQ(rows[1].at("start"), "2012-03-14 23:50:00");
  EXPECT_EQ(rows[1].at("end"), "2012-03-15 00:20:00");
}

namespace {
// reclift-cli download of 2012-03-14 from image into dest, running in the
// background with its standard error in err.
pid_t spawn_download(const std::string& image, const std::string& dest, const std::string& err) {
  // The program is started directly and not through a shell, so the returned pid is the CLI's own
  // and a signal sent to it reaches the copying process. The arguments need no quoting for the
  // same reason. The caller has to collect the process with waitpid.
  const std::string cli = RECLIFT_CLI;
  std::vector<std::string> args = {cli,
                                   "--read-only",
                                   "--drive",
                                   image,
                                   "download",
                                   "--disk",
                                   "1",
                                   "--from",
                                   "2012-03-14 00:00:00",
                                   "--to",
                                   "2012-03-14 23:59:59",
                                   "--dest",
                                   dest};
  // argv points into the strings of args, so it is filled only once args is complete, and args
  // must stay unchanged until the spawn. The null pointer at the end is how the new program finds
  // the end of its arguments.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC makes a second run with the same err path replace the first run's messages.
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Set in the test process itself, because the child inherits environ. It stays set for the tests
  // that run after this one.
  setenv("TZ", "UTC", 1);
  pid_t pid = 0;
  // posix_spawn returns an error number and not -1, so a failure is turned into -1 here, and
  // callers need only check that the pid is above 0.
  if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits (up to a minute) for a file of folder whose name starts with
// prefix and ends with suffix, with some bytes in it; its path, or empty.
std::string wait_for_file(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  // A steady clock, so that a change of the system time can't shorten or stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    // The CLI may not have made the folder yet. With ec the iterator is then simply empty, where
    // the form without it would throw, and the next turn tries again.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      // Requiring a size above 0 means the copy has begun to receive bytes. The length is checked
      // before the suffix because name.size() - suffix.size() would wrap round for a shorter name.
      // Empty prefix and suffix accept every name.
      if (e.file_size(ec) > 0 && name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return e.path().string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return "";
}

// One recording of 250 MiB at 09:00, after one of 3 clusters at 08:00 when
// small_first.
adapt_recording big_recording_image(adapt_disk& disk, bool small_first, adapt_recording* small) {
  adapt_recording big;
  // Starts at cluster 3 with or without the small recording, whose clusters are 0 to 2, so the two
  // never overlap.
  big.first_cluster = disk.cluster(3);
  // 8000 clusters of 64 sectors of 512 bytes are 262144000 bytes, the 250 MiB. The size gives the
  // test time to send its signal before the copy ends. At one second per cluster the recording
  // lasts until 11:13:20, inside the day that is downloaded.
  big.clusters = 8000;
  big.start_time = at(14, 9, 0);
  big.seconds_per_cluster = 1;
  // small is written only in this case, so a caller that passes false may pass null.
  if (small_first) {
    small->first_cluster = disk.cluster(0);
    small->clusters = 3;
    small->start_time = at(14, 8, 0);
    disk.add(*small, false);
  }
  disk.add(big, false);
  return big;
}
}  // namespace

TEST(CliDownload, InterruptCancelsAndKeepsThePartialFile) {
  temp_dir dir;
  const std::string image = dir.file("big.img");
  adapt_disk disk{600000, 64};
  const adapt_recording big = big_recording_image(disk, false, nullptr);
  disk.save(image);
  const std::string dest = dir.file("out");
  const std::string err = dir.file("stderr.txt");
  const pid_t pid = spawn_download(image, dest, err);
  ASSERT_GT(pid, 0);

  // Interrupt as soon as the copy has begun.
  const std::string copy = wait_for_file(dest + "/Disk00_Part00/2012-03-14/001", "", "");
  ASSERT_FALSE(copy.empty()) << slurp(err);
  // The CLI catches this signal and winds up by itself: the checks below want a normal exit, not a
  // death by signal, with status 130, which is the usual 128 plus the signal's number 2.
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << slurp(err);

  const uint64_t full = disk.stream_bytes(big);
  // The size is read only after waitpid has returned, when nothing writes to the file any more. It
  // must lie strictly between nothing and the whole stream.
  const uint64_t partial = std::filesystem::file_size(copy);
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, full);
  EXPECT_EQ(copy.substr(copy.size() - 5), ".part") << "a cut copy has no final name";
  const auto rows = manifest_rows(dest + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 1u);
  // The manifest has to name the file by the .part name it really has, with the size and hash of
  // what was written so far, so that a cancelled copy can still be checked.
  EXPECT_EQ(rows[0].at("destination"), copy);
  EXPECT_EQ(rows[0].at("bytes"), std::to_string(partial));
  EXPECT_EQ(rows[0].at("status"), "cancelled");
  const std::string bytes = slurp(copy);
  sha256_hash h;
  h.update(bytes.data(), bytes.size());
  EXPECT_EQ(rows[0].at("sha256"), sha256_hash::hex(h.finish())) << "hash of the bytes written";
}

TEST(CliDownload, AKilledDownloadLeavesATrueManifestAndNoFinalNameForTheCut) {
  temp_dir dir;
  const std::string image = dir.file("big.img");
  adapt_disk disk{600000, 64};
  adapt_recording small;
  const adapt_recording big = big_recording_image(disk, true, &small);
  disk.save(image);
  const std::string dest = dir.file("out");
  const std::string err = dir.file("stderr.txt");
  const pid_t pid = spawn_download(image, dest, err);
  ASSERT_GT(pid, 0);
  // Killed with the big one under way and the small one finished.
  const std::string part = wait_for_file(dest + "/Disk00_Part00/2012-03-14/001", "09.", ".part");
  ASSERT_FALSE(part.empty()) << slurp(err);
  const std::string manifest = dest + "/reclift-manifest.csv";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The big copy's .part file can be seen before the small one's row can, so the kill waits for
  // the first row. Without this wait the manifest might have no row to check.
  while (manifest_rows(manifest).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // SIGKILL can't be caught, so no clean-up code runs: the folder is left exactly as the copy loop
  // had it at that moment.
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  // Whatever the kill cut has no row and no final name. On a fast machine the
  // big one may have finished first: then its copy is whole, with its row, or
  // without one when the kill came between its rename and its row (the folder's
  // and the manifest's syncs lie between them).
  const auto rows = manifest_rows(manifest);
  // Both bounds are fatal, since rows[0] and perhaps rows[1] are read below. The small recording
  // starts an hour earlier on the same channel, so its row is the first.
  ASSERT_GE(rows.size(), 1u) << slurp(manifest);
  ASSERT_LE(rows.size(), 2u) << slurp(manifest);
  // Cuts the five characters of ".part" to get the name the finished copy would have.
  const std::string big_copy = part.substr(0, part.size() - 5);
  if (rows.size() == 2) {
    EXPECT_EQ(rows[1].at("status"), "ok");
    EXPECT_EQ(rows[1].at("destination"), big_copy);
  }
  // Checked apart from the row count, because the final name may exist without a row. Wherever it
  // exists the copy must be whole and the .part name gone.
  if (std::filesystem::exists(big_copy)) {
    EXPECT_EQ(std::filesystem::file_size(big_copy), disk.stream_bytes(big));
    EXPECT_FALSE(std::filesystem::exists(part));
  }
  EXPECT_EQ(rows[0].at("status"), "ok");
  const std::vector<uint8_t> expected = disk.stream_of(small);
  const std::string copied = slurp(rows[0].at("destination"));
  // Fatal, as std::equal reads as many bytes from expected as copied holds, so the lengths have to
  // agree first.
  ASSERT_EQ(copied.size(), expected.size());
  EXPECT_TRUE(std::equal(copied.begin(), copied.end(), expected.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  sha256_hash h;
  h.update(expected.data(), expected.size());
  EXPECT_EQ(rows[0].at("sha256"), sha256_hash::hex(h.finish()));

  // The folder is free again, and the killed download's manifest is kept.
  const std::string killed = slurp(manifest);
  const pid_t again = spawn_download(image, dest, err);
  ASSERT_GT(again, 0);
  // No signal this time: the same download runs to its end over what the killed one left behind.
  ASSERT_EQ(waitpid(again, &status, 0), again);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(err);
  EXPECT_EQ(slurp(dest + "/reclift-manifest.1.csv"), killed);
  const auto whole = manifest_rows(manifest);
  // The new manifest covers both recordings, including the small one that was already there, and
  // the big one's old .part file must be gone.
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1].at("bytes"), std::to_string(disk.stream_bytes(big)));
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST(CliDownload, RecordingOfAnOddSectorCountIsCopiedWhole) {
  temp_dir dir;
  const std::string image = dir.file("odd.img");
  adapt_disk disk{200000, 64};
  adapt_recording r;
  r.first_cluster = disk.cluster(0);
  r.clusters = 2;
  // The other lengths, 2 clusters of 64 sectors and a head of 2, are even, so this 17 is what
  // makes the count odd. A copy made only in pairs of sectors would come out a sector short or
  // long.
  r.end_length = 17;
  r.head_length = 2;
  r.start_time = at(14, 9, 0);
  disk.add(r);
  disk.save(image);
  const std::string dest = dir.file("out");
  const run_result res = run_cli(dir, image,
                                 "download --disk 1 --from '2012-03-14 00:00:00' --to "
                                 "'2012-03-14 23:59:59' --dest " +
                                     shell_quoted(dest));
  EXPECT_EQ(res.status, 0) << res.err;
  const auto rows = manifest_rows(dest + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 1u);
  const std::vector<uint8_t> expected = disk.stream_of(r);
  const std::string copied = slurp(rows[0].at("destination"));
  ASSERT_EQ(copied.size(), expected.size());
  EXPECT_TRUE(std::equal(copied.begin(), copied.end(), expected.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  EXPECT_EQ(rows[0].at("status"), "ok");
}

#ifdef ZIZO_MKIMAGE
namespace {
// Recordings made by zizo-mkimage through the core's writer; payload bytes
// repeat a known 1000-byte pattern.
struct mkimage_disk {
  temp_dir dir;
  std::string image = dir.file("mk.img");
  std::string payload = dir.file("payload.bin");
  std::string pattern;

  explicit mkimage_disk(const std::string& recordings, const std::string& options = "") {
    // Starts 11, 48, 85 and runs through all 256 byte values before repeating. As 1000 is not a
    // multiple of 256 the run breaks where the pattern starts again, so a copy shifted by a
    // 512-byte sector still differs: position 488 holds 147, while position 1000 holds 11.
    for (int i = 0; i < 1000; ++i) pattern += static_cast<char>((i * 37 + 11) & 0xFF);
    // The unnamed stream is closed at the end of the statement, so the file is complete before
    // zizo-mkimage reads it.
    std::ofstream(payload, std::ios::binary) << pattern;
    std::string list = recordings;
    // Puts the real path in place of each PAYLOAD. The search starts again from the front every
    // time, so it ends only because the path doesn't itself contain that word in capitals.
    for (size_t at; (at = list.find("PAYLOAD")) != std::string::npos;) list.replace(at, 7, payload);
    std::ofstream(dir.file("recordings.txt")) << list;
    const std::string command = "TZ=UTC " + shell_quoted(ZIZO_MKIMAGE) +
                                " --size 268435456 --cluster-sectors 256 " + options + " " +
                                shell_quoted(image) + " " + shell_quoted(dir.file("recordings.txt")) +
                                " >/dev/null 2>&1";
    // Throws because gtest's fatal assertions can't be used in a constructor. The exception fails
    // the test before its body works with an image that was not made.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("zizo-mkimage failed");
  }
  // Checks only the first bytes of the copy and lets it be longer, since the writer pads the end.
  // The pattern starts again every 1000 bytes, so byte 2500 is compared with pattern[500].
  bool holds_written_bytes(const std::string& copy, uint64_t bytes) const {
    if (copy.size() < bytes) return false;
    for (uint64_t i = 0; i < bytes; ++i)
      if (copy[i] != pattern[i % pattern.size()]) return false;
    return true;
  }
};

// Each line gives the channel, the type, the file extension, the start, the length in seconds and
// the payload's size in bytes. PAYLOAD is replaced by the pattern file's path.
const char* SET_BACK_RECORDINGS =
    "1 R dav 2024-03-14T14:00:00 1800 3000000 PAYLOAD\n"
    "2 A dav 2024-03-14T14:30:00 1800 2000000 PAYLOAD\n"
    "1 R dav 2024-03-14T15:00:00 1800 3000000 PAYLOAD\n"
    "1 R dav 2024-03-14T15:30:00 1800 1000000 PAYLOAD\n";
}  // namespace

TEST(CliMkimage, RecordingsAfterTheClockWasSetBackAreFound) {
  // The clock goes back five hours before the third recording: it is
  // stamped 10:00 and lies above the 14:00 ones on the disk.
  mkimage_disk disk(SET_BACK_RECORDINGS, "--clock-back 18000@3");
  // Only the last two recordings fall in this window. 18000 seconds are five hours, so 15:00
  // becomes 10:00 and 15:30 becomes 10:30.
  const run_result r = run_cli(disk.dir, disk.image,
                               "search --disk 1 --from '2024-03-14 10:00:00' --to "
                               "'2024-03-14 12:00:00'");
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> starts;
  // "1", a tab, "Disk1" and a tab take 8 characters, and two times of 19 with a tab between them
  // take 39. This works only while the line numbers have one digit.
  for (std::string line; std::getline(lines, line);) starts.push_back(line.substr(8, 39));
  EXPECT_EQ(starts, (std::vector<std::string>{"2024-03-14 10:00:00\t2024-03-14 10:30:00",
                                              "2024-03-14 10:30:00\t2024-03-14 11:00:00"}));
  const run_result before = run_cli(disk.dir, disk.image,
                                    "search --disk 1 --from '2024-03-14 14:00:00' --to "
                                    "'2024-03-14 14:59:59'");
  EXPECT_EQ(before.status, 0) << before.err;
  // The recordings stamped before the change are still found: 14:00 on channel 1 and 14:30 on
  // channel 2.
  EXPECT_EQ(std::count(before.out.begin(), before.out.end(), '\n'), 2);
}

TEST(CliMkimage, DownloadHoldsWhatTheWriterWrote) {
  mkimage_disk disk(
      "1 R dav 2024-03-14T08:00:00 600 3000000 PAYLOAD\n"
      "3 M dav 2024-03-14T08:05:00 600 1048576 PAYLOAD\n"
      "1 A dav 2024-03-14T23:55:00 600 2500000 PAYLOAD\n");
  const std::string dest = disk.dir.file("out");
  const run_result r = run_cli(disk.dir, disk.image,
                               "download --disk 1 --from '2024-03-14 00:00:00' --to "
                               "'2024-03-15 23:59:59' --dest " +
                                   shell_quoted(dest));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(last_line(r.err), "Download Completely!");
  const auto rows = manifest_rows(dest + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 3u);
  // Not in the order of the list above: the 23:55 recording comes second because channel 1 is
  // walked to its end before channel 3.
  const uint64_t written[] = {3000000, 2500000, 1048576};  // walk order: channel 1, then 3
  const char* folders[] = {"/Disk00_Part00/2024-03-14/001/", "/Disk00_Part00/2024-03-14/001/",
                           "/Disk00_Part00/2024-03-14/003/"};
  for (int i = 0; i < 3; ++i) {
    const manifest_row& row = rows[i];
    const std::string copy = slurp(row.at("destination"));
    EXPECT_EQ(row.at("destination").rfind(dest + folders[i], 0), 0u) << row.at("destination");
    EXPECT_TRUE(disk.holds_written_bytes(copy, written[i])) << row.at("destination");
    // Filling the last sector takes at most 511 bytes and making the count even at most 512 more.
    // 2500000 bytes need 4883 sectors, padded to 4884, which is 2500608 bytes and 608 over.
    EXPECT_LT(copy.size(), written[i] + 1024) << "the writer pads to an even sector count";
    EXPECT_EQ(row.at("bytes"), std::to_string(copy.size()));
    sha256_hash h;
    h.update(copy.data(), copy.size());
    EXPECT_EQ(row.at("sha256"), sha256_hash::hex(h.finish()));
    EXPECT_EQ(row.at("status"), "ok");
  }
  // 600 seconds from 23:55 end at 00:05 the next day; the folder checked above is still that of
  // the 14th.
  EXPECT_EQ(rows[1].at("start"), "2024-03-14 23:55:00");
  EXPECT_EQ(rows[1].at("end"), "2024-03-15 00:05:00");
}
#endif
