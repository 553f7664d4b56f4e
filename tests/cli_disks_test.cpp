// reclift-cli disks and partitions on images made by the test helpers.
#include <gtest/gtest.h>

#include "disk_image.h"
#include "print_capture.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {
class CliDisks : public ::testing::Test {
 protected:
  // Disk 0: two partitions in the current form; a drive without the
  // signature; disk 1: the old form; disk 2: no valid table.
  void SetUp() override {
    disk_image a(dir_.file("a.img"), 20000);
    a.write_signature();
    a.write_partition_table({{{0, 12000}, {12000, 8000}, {0, 0}, {0, 0}}});
    disk_image plain(dir_.file("plain.img"), 100);
    disk_image b(dir_.file("b.img"), 12288);
    b.write_signature();
    b.write_old_partition_table({{{1034, 0, 1}, {5034, 3, 1}, {0, 0, 0}, {0, 0, 0}}});
    disk_image c(dir_.file("c.img"), 4096);
    c.write_signature("ZIZO4.2");
    c.write_partition_table({{{0, 4096}, {0, 0}, {0, 0}, {0, 0}}}, 3);
  }
  command_result cli(std::vector<std::string> args) {
    std::vector<std::string> argv = {RECLIFT_CLI, "--read-only"};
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
  const failure_case cases[] = {
      {{"partitions", "2"}, 1, "reclift-cli: disk 2: no valid partition table\n"},
      {{"partitions", "3"}, 1, "reclift-cli: no disk 3 (3 ZIZO disks found)\n"},
      {{"partitions"}, 2, "reclift-cli: partitions needs one disk number\n"},
      {{"partitions", "-1"}, 2, "reclift-cli: bad disk number '-1'\n"},
      {{"partitions", "32"}, 2, "reclift-cli: bad disk number '32'\n"},
      {{"partitions", "0", "1"}, 2, "reclift-cli: partitions needs one disk number\n"},
      {{"disks", "extra"}, 2, "reclift-cli: disks takes no arguments\n"},
  };
  for (const failure_case& c : cases) {
    command_result r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "") << c.message;
  }
}

TEST(CliDisksUnreadable, TableSectorBeyondTheDrive) {
  temp_dir dir;
  disk_image tiny(dir.file("tiny.img"), 16);  // sector 30 lies beyond its end
  tiny.write_signature();
  command_result r = run_command({RECLIFT_CLI, "--drive", tiny.path(), "partitions", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "reclift-cli: disk 0: the partition table cannot be read\n");
}
}  // namespace
