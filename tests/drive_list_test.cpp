// The drive list: SEKTAL_DRIVES as the hosts read it, and the disk
// library's /sys/block enumeration and its natural name order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/disk_access.h"
#include "disk_image.h"
#include "drive_list.h"
#include "loop_device.h"
#include "skip_reason.h"
#include "temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Runs of digits compare by value, so loop2 precedes loop10, and a shorter sd name precedes a
// longer one, so sdz precedes sdaa. Each neighbouring pair is asked both ways, because a
// comparison that is true in both directions would break std::sort.
TEST(DriveList, NaturalNameOrder) {
  const std::vector<std::string> ordered = {"hda",     "loop2",    "loop10", "mmcblk0", "nvme0n1", "nvme1n1",
                                            "nvme2n1", "nvme10n1", "sda",    "sdb",     "sdz",     "sdaa",
                                            "sdab",    "sdba",     "sdzz",   "sdaaa",   "vda",     "xvdb"};
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(natural_less(ordered[i], ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_FALSE(natural_less(ordered[i + 1], ordered[i])) << ordered[i + 1] << " > " << ordered[i];
  }
  // Starting from the reverse order makes the sort compare names that are far apart, which the
  // neighbour checks above do not.
  std::vector<std::string> shuffled(ordered.rbegin(), ordered.rend());
  std::sort(shuffled.begin(), shuffled.end(), natural_less);
  EXPECT_EQ(shuffled, ordered);
}

TEST(DriveList, BlockDevicesLeaveOutWhatIsNoWholeDisk) {
  temp_dir sys;
  // Returns the path of the new directory, so a caller can add the entries that mark a partition
  // or an attached loop device.
  auto device = [&](const std::string& name) {
    fs::create_directories(sys.file(name));
    return sys.file(name);
  };
  for (const char* name : {"sdb", "sda", "sdaa", "sdz", "nvme1n1", "nvme0n1", "ram0", "zram0", "loop0"})
    device(name);
  std::ofstream(device("sdc") + "/partition") << "1\n";  // a partition listed at the top: not a disk
  // loop3 has a backing file and is expected in the list; loop0 has none and is left out, as are
  // ram0 and zram0.
  fs::create_directories(device("loop3") + "/loop");
  std::ofstream(sys.file("loop3/loop/backing_file")) << "/images/disk.img\n";
  // sysfs writes a slash in a device name as '!', so this entry must come back as /dev/cciss/c0d0.
  device("cciss!c0d0");
  const std::vector<std::string> expected = {"/dev/cciss/c0d0", "/dev/loop3", "/dev/nvme0n1", "/dev/nvme1n1",
                                             "/dev/sda",        "/dev/sdb",   "/dev/sdz",     "/dev/sdaa"};
  EXPECT_EQ(block_devices(sys.path()), expected);
  EXPECT_TRUE(block_devices(sys.file("missing")).empty());
}

TEST(DriveList, EnvironmentListsTheDrivesInOrder) {
  struct env_case {
    const char* value;  // nullptr: unset
    std::vector<std::string> expected;
  };
  const env_case cases[] = {
      {"/a.img:/dev/sdb:/c.img", {"/a.img", "/dev/sdb", "/c.img"}},
      {"/only.img", {"/only.img"}},
      {"/a.img::/c.img", {"/a.img", "", "/c.img"}},  // the empty entry is a named drive that is missing
      {"", {""}},                                    // set but empty: an error, never the machine's disks
  };
  // Shared by all cases, so each call must replace the previous list, not append to it.
  std::vector<std::string> listed;
  for (const env_case& c : cases) {
    setenv("SEKTAL_DRIVES", c.value, 1);
    EXPECT_TRUE(drives_from_environment(&listed));
    EXPECT_EQ(listed, c.expected) << c.value;
  }
  // The environment belongs to the whole process, so a value left set would reach later tests.
  unsetenv("SEKTAL_DRIVES");
  EXPECT_FALSE(drives_from_environment(&listed)) << "the library then takes the machine's block devices";
}

TEST(DriveList, ReadOnlyModeSwitch) {
  // An empty value counts as off, the same as "0" or an unset variable.
  const std::pair<const char*, bool> cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}};
  for (const auto& [value, on] : cases) {
    setenv("SEKTAL_READONLY", value, 1);
    EXPECT_EQ(read_only_forced(), on) << '"' << value << '"';
  }
  unsetenv("SEKTAL_READONLY");
  EXPECT_FALSE(read_only_forced());
}

TEST(DriveList, AttachedLoopDeviceIsListed) {
  temp_dir dir;
  disk_image image(dir.file("loop.img"), 2048);
  image.write_signature();
  loop_device loop(image.path(), false);
  if (loop.path().empty()) GTEST_SKIP() << needs_machine("no loop device: " + loop.why_not());
  // This reads the machine's real devices, so the test looks for its own loop device among them
  // and does not compare the whole list.
  const std::vector<std::string> devices = block_devices("/sys/block");
  EXPECT_NE(std::find(devices.begin(), devices.end(), loop.path()), devices.end()) << loop.path();
}
}  // namespace
