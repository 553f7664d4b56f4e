// Images made by zizo-mkimage with a few bytes changed: one bad field must
// not change other recordings, and what cannot be right is said, never
// passed off as a clean result.
#include <gtest/gtest.h>

#include <cstdlib>

#include "file/dir_item_layout.h"
#include "made_image.h"
#include "run_command.h"

namespace {
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  return true;
}();

image_options small_image(bool crash = false) {
  image_options o;
  o.size_bytes = 64ull << 20;
  o.cluster_sectors = 64;
  o.crash = crash;
  return o;
}

command_result cli(const made_image& m, std::vector<std::string> args, bool read_only = true) {
  // -v: the core's word on what restore left alone is a diagnostic.
  std::vector<std::string> argv = {RECLIFT_CLI, "-v", read_only ? "--read-only" : "--write"};
  argv.insert(argv.end(), {"--drive", m.path});
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

command_result ls_channel(const made_image& m, const char* day, const char* channel,
                          bool read_only = true) {
  return cli(m, {"ls", std::string("/mnt/idea0/") + day + "/" + channel + "/*"}, read_only);
}
}  // namespace

// The last item of the recording left open names the first cluster of the
// closed recording before it: restore must close only the open one.
TEST(DamagedImage, RestoreLeavesARecordingAloneThatADamagedItemNames) {
  made_image m;
  std::string error;
  ASSERT_TRUE(m.make("1 R dav 2024-03-14T08:00:00 600 300032\n"
                     "1 R dav 2024-03-14T08:20:00 600 700000\n",
                     small_image(true), &error))
      << error;
  const uint32_t closed_first = m.report.pieces.at(0).first_cluster;
  const uint32_t open_first = m.report.pieces.at(1).first_cluster;
  ASSERT_TRUE(m.report.pieces[1].left_open);
  const command_result clean = ls_channel(m, "2024-03-14", "001");
  ASSERT_EQ(clean.status, 0) << clean.err;

  const uint32_t open_last = m.last_cluster(0, open_first);
  ASSERT_GT(open_last, open_first);
  dir_item_t last = m.item(0, open_last);
  ASSERT_EQ(last.down_cluster_no, dir_item_layout::DOWN_OPEN);
  last.first_cluster_no = closed_first;
  m.put_item(0, open_last, last);

  const command_result damaged = ls_channel(m, "2024-03-14", "001");
  ASSERT_EQ(damaged.status, 0) << damaged.err;
  const std::string first_line = clean.out.substr(0, clean.out.find('\n') + 1);
  EXPECT_EQ(damaged.out.substr(0, first_line.size()), first_line) << damaged.out;
  EXPECT_NE(first_line.find("08.00.00-08.10.00"), std::string::npos) << first_line;

  // Writing: the closed recording's items stay as they were on the disk.
  const dir_item_t before = m.item(0, closed_first);
  const command_result written = ls_channel(m, "2024-03-14", "001", false);
  ASSERT_EQ(written.status, 0) << written.err;
  const dir_item_t after = m.item(0, closed_first);
  EXPECT_EQ(after.end_time, before.end_time);
  EXPECT_EQ(after.end_length, before.end_length);
  EXPECT_EQ(after.item_num, before.item_num);
  EXPECT_NE(damaged.err.find("restore: cluster " + std::to_string(open_last) + " left alone"),
            std::string::npos)
      << damaged.err;
}
