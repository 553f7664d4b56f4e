// reclift-cli disks and partitions on images made by the test helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "disk_image.h"
#include "print_capture.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {
// Runs the real reclift-cli on small disk images and checks its exit status, standard output and
// standard error exactly. The fixture writes four images into its own temporary folder before each
// of its tests, and its helper passes them all as drives in a fixed order, which decides the disk
// numbers the tests use. Listings are compared with expected files, failures with literal
// messages. The tests after the fixture build their own folder and drives, because they need paths
// that cannot be opened or a drive that is too short.
class CliDisks : public ::testing::Test {
 protected:
  // Disk 0: two partitions in the current form; a drive without the
  // signature; disk 1: the old form; disk 2: no valid table.
  void SetUp() override {
    disk_image a(dir_.file("a.img"), 20000);
    a.write_signature();
    // The second partition starts where the first ends, and 12000 + 8000 reaches the last of the
    // 20000 sectors, so the table fits the image exactly.
    a.write_partition_table({{{0, 12000}, {12000, 8000}, {0, 0}, {0, 0}}});
    disk_image plain(dir_.file("plain.img"), 100);
    disk_image b(dir_.file("b.img"), 12288);
    b.write_signature();
    b.write_old_partition_table({{{1034, 0, 1}, {5034, 3, 1}, {0, 0, 0}, {0, 0, 0}}});
    disk_image c(dir_.file("c.img"), 4096);
    // This signature is still accepted, so c.img counts as disk 2; only its table is refused,
    // which the failure test relies on.
    c.write_signature("ZIZO4.2");
    c.write_partition_table({{{0, 4096}, {0, 0}, {0, 0}, {0, 0}}}, 3);
  }
  command_result cli(std::vector<std::string> args) {
    std::vector<std::string> argv = {RECLIFT_CLI, "--read-only"};
    // Only drives with the signature get a disk number. plain.img is drive 1 but no disk, so b.img
    // becomes disk 1 and c.img disk 2; changing this order changes the expected files.
    for (const char* image : {"a.img", "plain.img", "b.img", "c.img"}) {
      argv.push_back("--drive");
      argv.push_back(dir_.file(image));
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }
  temp_dir dir_;
};

TEST_F(CliDisks, ListsTheZizoDisks) {
  command_result r = cli({"disks"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_expected("cli_disks.txt"));
  EXPECT_EQ(r.err, "");
}

TEST_F(CliDisks, ListsTheDisksAndATableAsJson) {
  command_result disks = cli({"disks", "--json"});
  EXPECT_EQ(disks.status, 0) << disks.err;
  std::string expected = read_expected("cli_disks.json");
  // The expected file holds DIR where the temporary folder's path belongs, since that path is not
  // known beforehand.
  for (size_t at; (at = expected.find("DIR")) != std::string::npos;) expected.replace(at, 3, dir_.path());
  EXPECT_EQ(disks.out, expected);
  command_result table = cli({"partitions", "0", "--json"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, read_expected("cli_partitions_current.json"));
}

TEST_F(CliDisks, PrintsBothTableForms) {
  command_result current = cli({"partitions", "0"});
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(current.out, read_expected("cli_partitions_current.txt"));
  command_result old = cli({"partitions", "1"});
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_EQ(old.out, read_expected("cli_partitions_old.txt"));
}

TEST_F(CliDisks, Failures) {
  struct failure_case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 1 means the request was well formed but could not be met, status 2 that the command
  // line is wrong. With three disks numbered 0 to 2, "3" is a good number without a disk, while
  // "32" is refused as a number.
  const failure_case cases[] = {
      {{"partitions", "2"}, 1, "reclift-cli: disk 2: no valid partition table\n"},
      {{"partitions", "3"}, 1, "reclift-cli: no disk 3 (3 ZIZO disks found)\n"},
      {{"partitions"}, 2, "reclift-cli: partitions needs one disk number\n"},
      {{"partitions", "-1"}, 2, "reclift-cli: bad disk number '-1'\n"},
      {{"partitions", "32"}, 2, "reclift-cli: bad disk number '32'\n"},
      {{"partitions", "0", "1"}, 2, "reclift-cli: partitions needs one disk number\n"},
      {{"disks", "extra"}, 2, "reclift-cli: disks takes only --verbose and --json\n"},
  };
  for (const failure_case& c : cases) {
    command_result r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "") << c.message;
  }
}

// Drives that cannot be examined are named, the rest still examined, and
// the exit status says something named was missing; what is no disk (a FIFO
// would hang open(), a folder, a character device) is refused unopened.
TEST(CliDrivePaths, BadPathsAreNamedAndTheOthersStillExamined) {
  temp_dir dir;
  disk_image good(dir.file("good.img"), 2048);
  good.write_signature();
  // The missing path is deliberately never created.
  const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), missing = dir.file("missing.img");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  struct bad_path {
    std::string path, reason;
  };
  const bad_path cases[] = {
      {fifo, "a FIFO (named pipe), not a disk or image file"},
      {folder, "a folder, not a disk or image file"},
      {"/dev/null", "a character device, not a disk (name its block device)"},
      {missing, "No such file or directory"},
  };
  for (const bad_path& c : cases) {
    // The bad path comes first, so it is drive 0 in the message, yet the good image is still
    // listed as disk 0: disk numbers count the disks found, not the drives named.
    command_result r = run_command({RECLIFT_CLI, "--drive", c.path, "--drive", good.path(), "disks"});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "0\t2048\n") << c.path;
    EXPECT_EQ(r.err, "reclift-cli: cannot examine drive 0 (" + c.path + "): " + c.reason + "\n");
  }
  // An empty drive path is an error, never a scan of the machine's disks.
  command_result empty = run_command({RECLIFT_CLI, "--drive", "", "disks"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "reclift-cli: --drive needs a path, not an empty one\n");
  // A set but empty variable is read as one drive with an empty path, so this fails on examination
  // with status 1, not as a usage error.
  command_result unset = run_command({"env", "SEKTAL_DRIVES=", RECLIFT_CLI, "disks"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_EQ(unset.out, "");
  EXPECT_EQ(unset.err, "reclift-cli: cannot examine drive 0 (\"\"): an empty path names no drive\n");
  // Empty, not a number, and just outside either end of 0 to 999; the drive is good, so only the
  // option can fail.
  for (const char* retries : {"", "x", "-1", "1000"}) {
    command_result r = run_command({RECLIFT_CLI, "--retries", retries, "--drive", good.path(), "disks"});
    EXPECT_EQ(r.status, 2) << retries;
    EXPECT_EQ(r.err, "reclift-cli: --retries needs a number of reads from 0 to 999\n") << retries;
  }
  // Zero is the lowest accepted value, and the disk is still read.
  command_result none = run_command({RECLIFT_CLI, "--retries", "0", "--drive", good.path(), "disks"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "0\t2048\n");
}

// The signature fits into the 16 sectors, so the drive still counts as disk 0, and the unreadable
// table gets its own message, apart from the one for an invalid table.
TEST(CliDisksUnreadable, TableSectorBeyondTheDrive) {
  temp_dir dir;
  disk_image tiny(dir.file("tiny.img"), 16);  // sector 30 lies beyond its end
  tiny.write_signature();
  command_result r = run_command({RECLIFT_CLI, "--drive", tiny.path(), "partitions", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "reclift-cli: disk 0: the partition table cannot be read\n");
}
}  // namespace
