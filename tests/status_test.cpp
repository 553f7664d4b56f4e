// Version banner and status dump, compared whole with tests/expected/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "run_command.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/status.h"

namespace {
// Year and month are fixed, so the times in these tests differ only by day, hour, minute and
// second.
uint32_t at(unsigned day, unsigned hour, unsigned minute, unsigned second = 0) {
  return pack_time(11, 3, day, hour, minute, second);
}

// Compares the whole text, so one changed blank or line end fails; the message names the file that
// holds the wanted output.
void expect_text(const std::string& expected_file, const std::string& actual) {
  EXPECT_EQ(actual, read_expected(expected_file)) << "expected file: " << expected_file;
}

// Each test starts from a reset core with adapter mode off, and TearDown turns the mode on again.
// binding is declared after disks and so destroyed first, while the vector it was given a pointer
// to still exists.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core_state();
    set_fs_adapt(0);
  }
  void TearDown() override { set_fs_adapt(1); }
  std::vector<sparse_disk> disks;
  std::unique_ptr<memory_disk_binding> binding;
};

TEST_F(StatusTest, VersionBanner) {
  print_capture out;
  print_version();
  EXPECT_EQ(out.text(), "ZIZO Version $Rev: 26265 $, Built in May 30 2011 09:00:13\n");
}

TEST_F(StatusTest, NothingMountedPrintsTheFrames) {
  print_capture out;
  print_status();
  expect_text("status_empty.txt", out.text());
}

// Disk 0: 0.0 recording (work driver, a collision, section 2), 0.1 older
// (a broken section 2),
// 0.2 type 5 alone; disk 1: 1.0 with a failed system-area read.
TEST_F(StatusTest, FourPartitionsOnTwoDisks) {
  disks.push_back(make_test_disk(3, 0));
  disks.push_back(make_test_disk(1, 1));
  binding = std::make_unique<memory_disk_binding>(&disks);

  pdp_t h = test_header(disks[0], 0);
  const uint32_t r = h.rev_clus;
  h.status = 0x55;
  h.cycle = 3;
  h.current_cluster = r + 20;
  h.start_time1 = at(14, 10, 0);
  h.end_time1 = at(14, 12, 0);
  h.start_cluster2 = r + 276;
  h.end_cluster2 = r + 300;
  h.start_time2 = at(12, 8, 0);
  h.end_time2 = at(12, 9, 0);
  h.collision_count = 1;
  write_header(disks[0], h);
  write_collisions(disks[0], h, {r + 10});
  for (uint32_t c = r; c <= r + 20; ++c) {
    const uint32_t start = c < r + 10 ? at(14, 10, 0, c - r) : at(14, 9, 0, c - r);
    write_dir_item(disks[0], h, c, single_cluster_item(c, start, start + 1));
  }
  for (uint32_t c = r + 276; c <= r + 300; ++c) {
    const uint32_t start = at(12, 8, 30, c - r - 276);
    write_dir_item(disks[0], h, c, single_cluster_item(c, start, start + 1));
  }

  pdp_t h1 = test_header(disks[0], 1);
  h1.current_cluster = h1.rev_clus + 4;
  h1.start_time1 = at(13, 6, 0);
  h1.end_time1 = at(13, 7, 0);
  h1.start_cluster2 = 600;  // beyond its end: flagged as an error
  h1.end_cluster2 = 500;
  h1.start_time2 = at(13, 5, 0);
  h1.end_time2 = at(13, 5, 30);
  write_header(disks[0], h1);
  for (uint32_t c = h1.rev_clus; c <= h1.rev_clus + 4; ++c) {
    const uint32_t start = at(13, 6, 0, c - h1.rev_clus);
    write_dir_item(disks[0], h1, c, single_cluster_item(c, start, start + 1));
  }

  pdp_t h2 = test_header(disks[0], 2);
  h2.type = 5;
  write_header(disks[0], h2);

  const pdp_t h3 = test_header(disks[1], 0);
  disks[1].bad_reads.push_back({h3.index_off, h3.index_off});

  {
    print_capture quiet;
    for (int part = 0; part < 3; ++part) ASSERT_EQ(qv_fs_mount(0, part), QV_OK);
    ASSERT_EQ(qv_fs_mount(1, 0), QV_OK);
    build_all_chains();
  }
  print_capture out;
  print_status();
  expect_text("status_four_partitions.txt", out.text());
  // Adapter mode marks no work driver.
  set_fs_adapt(1);
  out.clear();
  print_status();
  EXPECT_EQ(out.text().find("*0.0"), std::string::npos);
  EXPECT_NE(out.text().find("|0.0 -> 0.1|"), std::string::npos);
}

// More than 64 distinct times: an end time that fell off the chart draws
// its line to the last column.
TEST_F(StatusTest, ChartOfMoreThan64TimesRunsToTheEnd) {
  // The entries are filled in directly, without a disk. 17 partitions with 4 times each give 68
  // times: 34 on day 1, 17 on day 2 and 17 on day 20. In ascending order the first 64 end with the
  // day 20 time of partition 12, so those of 13 to 16 are left over.
  for (int i = 0; i < 17; ++i) {
    pdp_t& p = g_drivers[i];
    p.type = 1;
    p.dev = 0;
    p.part = static_cast<uint32_t>(i);
    p.collision_count = 0;
    p.start_time1 = at(1, i, 0);
    p.end_time1 = at(20, i, 0);  // the 17 end times sort after all starts
    p.start_time2 = at(1, i, 30);
    p.end_time2 = at(2, i, 0);
  }
  print_capture out;
  print_status();
  const std::string& text = out.text();
  // The label is 11 characters long, so row + 11 is the first chart column; 65 characters take in
  // 64 columns and the closing bar.
  const size_t row = text.find("|   0.16  |");
  ASSERT_NE(row, std::string::npos);
  const std::string chart = text.substr(row + 11, 65);
  // 68 distinct times: 0.16's end (the newest) is not in the list.
  EXPECT_EQ(chart.substr(chart.size() - 2), "_|") << chart;
  const size_t first_row = text.find("|   0. 0  |");
  ASSERT_NE(first_row, std::string::npos);
  // Partition 0's row may hold only blanks and line characters in its 64 columns.
  EXPECT_EQ(text.substr(first_row + 11, 64).find_first_not_of(" _"), std::string::npos);
}

// reclift-cli status runs the program's disk refresh and prints the core's
// output unchanged.
TEST(StatusCommand, PrintsTheStartUpOfTwoDisks) {
  std::vector<sparse_disk> made{make_test_disk(2, 0), make_test_disk(1, 1)};
  temp_dir dir;
  for (size_t i = 0; i < made.size(); ++i) {
    save_image(made[i], dir.file("disk" + std::to_string(i) + ".img"));
  }
  // The program runs as a separate process, so it sees the disks only through the image files,
  // which last as long as dir does.
  const std::string command = std::string(RECLIFT_CLI) + " --read-only --drive " + dir.file("disk0.img") +
                              " --drive " + dir.file("disk1.img") + " status";
  const command_result r = run_shell(command);
  EXPECT_EQ(r.status, 0);
  expect_text("status_cli_two_disks.txt", r.out);
}

TEST(StatusCommand, ExitsWithOneWhenNothingIsUsable) {
  temp_dir dir;
  sparse_disk blank;
  blank.capacity = 64;
  save_image(blank, dir.file("blank.img"));
  const std::string command = std::string(RECLIFT_CLI) + " --drive " + dir.file("blank.img") +
                              " status >/dev/null";
  // std::system returns a wait status, not the exit code, hence WEXITSTATUS below.
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
}
}  // namespace
