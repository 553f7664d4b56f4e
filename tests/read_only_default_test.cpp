// Reading never changes a disk unless asked: every reading verb on a crashed
// image leaves its bytes unchanged, --write lets the repair reach it, and a
// drive that refuses writes repairs in memory as read-only mode does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "loop_device.h"
#include "run_command.h"
#include "skip_reason.h"
#include "temp_dir.h"

#ifdef ZIZO_MKIMAGE
namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An image left open by a crash: the mount restores its last recording.
struct crashed_image {
  temp_dir dir;
  std::string path = dir.file("crashed.img");
  crashed_image() {
    std::ofstream(dir.file("r.txt")) << "1 R dav 2024-03-14T08:00:00 600 300000\n"
                                        "2 R dav 2024-03-14T08:05:00 600 200000\n";
    command_result mk = run_command(
        {ZIZO_MKIMAGE, "--size", "67108864", "--cluster-sectors", "64", "--crash", path, dir.file("r.txt")});
    EXPECT_EQ(mk.status, 0) << mk.err;
  }
};

command_result cli(const std::string& drive, std::vector<std::string> args, const char* flag = nullptr) {
  std::vector<std::string> argv = {"env", "TZ=UTC", RECLIFT_CLI, "--drive", drive};
  if (flag) argv.push_back(flag);
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

TEST(ReadOnlyDefault, NoReadingVerbChangesACrashedImage) {
  crashed_image image;
  const std::string before = file_bytes(image.path);
  command_result days = cli(image.path, {"ls", "/mnt/idea0/*"});
  ASSERT_EQ(days.status, 0) << days.err;
  const std::string day = days.out.substr(0, days.out.find('\n'));
  command_result listed = cli(image.path, {"ls", "/mnt/idea0/" + day + "/001/*"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string recording = listed.out.substr(0, listed.out.find('\t'));
  const std::string from = "--from", to = "--to";
  const std::vector<std::vector<std::string>> verbs = {
      {"disks"},
      {"disks", "--verbose"},
      {"partitions", "0"},
      {"status"},
      {"ls", "/mnt/idea0/" + day + "/000/*"},
      {"cat", "/mnt/idea0/" + day + "/001/" + recording},
      {"workdir", "/mnt/idea0"},
      {"search", "--disk", "1", from, "2024-03-14 00:00:00", to, "2024-03-14 23:59:59"},
      {"download", "--disk", "1", from, "2024-03-14 00:00:00", to, "2024-03-14 23:59:59", "--dest",
       image.dir.file("out")},
  };
  for (const auto& verb : verbs) {
    command_result r = cli(image.path, verb);
    EXPECT_EQ(r.status, 0) << verb[0] << ": " << r.err;
    EXPECT_TRUE(file_bytes(image.path) == before) << verb[0] << " changed the image";
  }
  // Asked for, the repair reaches the image.
  command_result written = cli(image.path, {"ls", "/mnt/idea0/*"}, "--write");
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_FALSE(file_bytes(image.path) == before) << "--write should have saved the repair";
}

// What a reader sees of a crashed image: listings and work-directory flags.
std::string seen(const std::string& drive, const char* flag, std::string* err) {
  std::string all;
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"ls", "/mnt/idea0/2024-03-14/000/*"}, {"workdir", "/mnt/idea0"}}) {
    command_result r = cli(drive, verb, flag);
    all += r.out;
    *err += r.err;
  }
  return all;
}

// A drive that refuses writes gets the overlay whatever the flags: the same
// listings and flags as read-only mode, and no failed header save.
TEST(ReadOnlyDefault, ADriveThatRefusesWritesRepairsInMemory) {
  crashed_image image;
  const std::string before = file_bytes(image.path);
  std::string expected_err;
  const std::string expected = seen(image.path, "--read-only", &expected_err);
  ASSERT_NE(expected.find("error flag: "), std::string::npos) << expected << expected_err;

  // A file without write permission (root may write any file, but not an
  // immutable one), and a read-only loop device.
  const std::string file = image.dir.file("refusing.img");
  { std::ofstream(file, std::ios::binary) << before; }
  std::vector<std::string> drives;
  bool immutable = false;
  if (geteuid() == 0) {
    immutable = run_command({"chattr", "+i", file}).status == 0;
    if (immutable) drives.push_back(file);
  } else {
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    drives.push_back(file);
  }
  loop_device loop(image.path, true);
  if (!loop.path().empty()) drives.push_back(loop.path());
  if (drives.empty()) GTEST_SKIP() << needs_machine("no drive that refuses writes: " + loop.why_not());
  for (const std::string& drive : drives) {
    std::string err;
    EXPECT_EQ(seen(drive, "--write", &err), expected) << drive;
    EXPECT_EQ(err.find("io error"), std::string::npos) << err;
    EXPECT_EQ(err, "") << drive;
  }
  EXPECT_TRUE(file_bytes(image.path) == before);
  if (immutable) {
    EXPECT_TRUE(file_bytes(file) == before);
    run_command({"chattr", "-i", file});
  }
}

}  // namespace
#endif
