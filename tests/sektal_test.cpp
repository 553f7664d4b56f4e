// The disk library: discovery, the disk table, transfers, the read-only
// fallback and read-only mode, on image files and loop devices.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "disk_image.h"
#include "drive_env.h"
#include "loop_device.h"
#include "run_command.h"
#include "skip_reason.h"
#include "sektal.h"
#include "temp_dir.h"

namespace {
// Exercises a disk library through its C interface: which drives it takes as disks, what its table
// reports, and how transfers behave at the edges of a drive and when writes stay in memory. Tests
// build image files in a temporary directory with make_drive, open them through drive_env or
// init_listed, and then read, write and query them by disk number. Each image carries an id in
// sector 1, so a test can tell which file stands behind a number. The library's disks and table
// are shared by the whole process, so opening a new set replaces what an earlier call had opened.
// Cases that need a loop device are skipped where none can be made.
struct disk_table_copy {
  int32_t count, channels;
  uint32_t mask, reserved;
  uint64_t capacity[SEKTAL_MAX_DISKS];
};

disk_table_copy info() {
  uint8_t raw[SEKTAL_DISK_TABLE_SIZE];
  // The table is filled with 0xCC first, so a field the library fails to write shows up as a wrong
  // value and is not mistaken for a zero.
  std::memset(raw, 0xCC, sizeof raw);
  disk_table_copy t{};
  t.count = ide_getinfo64(raw);
  // Builds a value from little-endian bytes, starting with the highest one, so the check does not
  // depend on the byte order or struct padding of the machine running it. Bytes CD AB 00 00 give
  // 0xABCD.
  auto word = [&](int off, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | raw[off + i];
    return v;
  };
  EXPECT_EQ(static_cast<int32_t>(word(0, 4)), t.count) << "result and table agree";
  t.channels = static_cast<int32_t>(word(4, 4));
  t.mask = static_cast<uint32_t>(word(8, 4));
  t.reserved = static_cast<uint32_t>(word(12, 4));
  // The capacities follow the 16 bytes of the four header words, with 8 bytes for each disk, so
  // disk 2 is at offset 32.
  for (int i = 0; i < SEKTAL_MAX_DISKS; ++i) t.capacity[i] = word(16 + 8 * i, 8);
  return t;
}

std::string file_bytes(const std::string& path) {
  // A file that cannot be opened gives an empty string and no error, so a comparison of two
  // results only means something if the file exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The id word that make_drive puts at sector 1, byte 0.
uint32_t id_of_disk(int disk) {
  uint8_t s[512];
  // A failed read gives 0, so an id used to recognise a disk must not be 0.
  if (ide_read64(static_cast<unsigned>(disk), 1, 1, s) != 0) return 0;
  return s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24;
}

// ide_init_options over paths, as a host passes its drive list.
int init_listed(const std::vector<std::string>& paths, bool read_only = false) {
  // The list holds pointers into the strings of paths and lives only until this function returns.
  // The strings must not change or go away during the call.
  std::vector<const char*> names;
  for (const std::string& p : paths) names.push_back(p.c_str());
  sektal_options o;
  ide_default_options(&o);
  o.drives = names.data();
  o.drive_count = static_cast<uint32_t>(names.size());
  o.read_only = read_only;
  return ide_init_options(&o);
}

// The first four values index the signature table in make_drive, so their order has to match it.
// The last two return before the table is used and must stay behind the others.
enum class kind { zizo, other_fifth_byte, fourth_byte_differs, no_signature, shorter_than_a_sector, missing };

// A drive of the given kind with id at sector 1; returns its path.
std::string make_drive(const temp_dir& dir, int index, kind k, uint64_t sectors, uint32_t id) {
  const std::string path = dir.file("drive" + std::to_string(index) + ".img");
  if (k == kind::missing) return path;
  // These seven bytes begin like a valid drive, so only the missing rest of the sector can be the
  // reason to skip it.
  if (k == kind::shorter_than_a_sector) {
    std::ofstream(path, std::ios::binary) << "ZIZO4.1";
    return path;
  }
  disk_image image(path, sectors);
  const char* signatures[] = {"ZIZO4.1", "ZIZO\xff", "ZIZ0", ""};
  image.write_signature(signatures[static_cast<int>(k)]);
  // The id goes into sector 1, so an image needs at least two sectors.
  image.put_u32(1, 0, id);
  return path;
}

struct discovery_case {
  const char* name;
  std::vector<std::pair<kind, uint64_t>> drives;  // kind, sectors
  std::vector<int> found;                         // indexes into drives, in disk order
};

class Discovery : public ::testing::TestWithParam<discovery_case> {};

TEST_P(Discovery, FindsZizoDrivesInOrder) {
  const discovery_case& c = GetParam();
  temp_dir dir;
  std::vector<std::string> paths;
  for (size_t i = 0; i < c.drives.size(); ++i) {
    // Drive i gets the id 0x1D000 + i, which ties a disk number back to its place in the list.
    paths.push_back(make_drive(dir, static_cast<int>(i), c.drives[i].first, c.drives[i].second, 0x1D000 + i));
  }
  drive_env drives(paths);
  // The result is 1 for every case, including the one where no drive can be opened, so success has
  // to be read from the disk count.
  EXPECT_EQ(init_listed(paths), 1);
  const disk_table_copy t = info();
  ASSERT_EQ(t.count, static_cast<int>(c.found.size()));
  // Disks are numbered without gaps, so the mask has one low bit for each: 3 disks give 7. The
  // 64-bit constant keeps the shift defined for a count of 32 too.
  EXPECT_EQ(t.mask, (1ull << c.found.size()) - 1);
  EXPECT_EQ(t.channels, 0);
  EXPECT_EQ(t.reserved, 0u);
  for (int n = 0; n < SEKTAL_MAX_DISKS; ++n) {
    if (n < t.count) {
      // In the mixed case disk 1 is drive 2, because the drive without a signature takes no
      // number. Its capacity must then be 4096 and its id 0x1D002.
      const int drive = c.found[n];
      EXPECT_EQ(t.capacity[n], c.drives[drive].second) << "disk " << n;
      EXPECT_EQ(id_of_disk(n), 0x1D000u + drive) << "disk " << n << " is drive " << drive;
    } else {
      // Entries past the count must be zero, which the 0xCC filling in info() makes a real check.
      EXPECT_EQ(t.capacity[n], 0u) << "disk " << n;
    }
  }
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Discovery,
    ::testing::Values(
        discovery_case{"nothing_to_open", {{kind::missing, 0}}, {}},
        discovery_case{"one_disk", {{kind::zizo, 1000}}, {0}},
        discovery_case{
            "missing_drive_is_skipped", {{kind::zizo, 1000}, {kind::missing, 0}, {kind::zizo, 2000}}, {0, 2}},
        discovery_case{
            "drive_without_signature_uses_no_number", {{kind::no_signature, 800}, {kind::zizo, 3000}}, {1}},
        discovery_case{
            "fifth_byte_is_not_examined", {{kind::other_fifth_byte, 1200}, {kind::zizo, 900}}, {0, 1}},
        discovery_case{"fourth_byte_is", {{kind::fourth_byte_differs, 1200}, {kind::zizo, 900}}, {1}},
        discovery_case{
            "unreadable_first_sector_is_skipped", {{kind::shorter_than_a_sector, 0}, {kind::zizo, 64}}, {1}},
        discovery_case{"mixed",
                       {{kind::zizo, 64}, {kind::no_signature, 64}, {kind::zizo, 4096}, {kind::zizo, 128}},
                       {0, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskLibrary, AtMostThirtyTwoDrives) {
  temp_dir dir;
  std::vector<std::string> paths;
  // Each drive has a size of its own, 64 + i sectors, so the 95 sectors of disk 31 show that the
  // first 32 drives were kept in order and the 33rd was left out.
  for (int i = 0; i < 33; ++i) paths.push_back(make_drive(dir, i, kind::zizo, 64 + i, 0x1D000 + i));
  drive_env drives(paths);
  const disk_table_copy t = info();
  EXPECT_EQ(t.count, 32);
  EXPECT_EQ(t.mask, 0xFFFFFFFFu);
  EXPECT_EQ(t.capacity[31], 64u + 31);
}

TEST(DiskLibrary, CapacityIsWholeSectors) {
  temp_dir dir;
  const std::string path = make_drive(dir, 0, kind::zizo, 10, 1);
  // The file grows to 5420 bytes, which is 10 whole sectors and 300 bytes more. This comes before
  // drive_env so that discovery sees the new size.
  ASSERT_EQ(truncate(path.c_str(), 10 * 512 + 300), 0);
  drive_env drives({path});
  EXPECT_EQ(info().capacity[0], 10u);
  uint8_t s[512];
  // Sector 10 would be the partial one. Reading it fails instead of returning 300 bytes with a
  // filled-up rest.
  EXPECT_EQ(ide_read64(0, 1, 10, s), -1) << "the partial last sector is not a sector";
}

TEST(DiskLibrary, CloseKeepsTheTableAndEndsTransfers) {
  temp_dir dir;
  const std::vector<std::string> paths = {make_drive(dir, 0, kind::zizo, 100, 1),
                                          make_drive(dir, 1, kind::zizo, 200, 2)};
  drive_env drives(paths);
  // Closing returns the number of disks and can be repeated with the same result. The table stays
  // readable afterwards, but transfers fail until the library is initialised again.
  EXPECT_EQ(ide_close(), 2);
  EXPECT_EQ(ide_close(), 2);
  const disk_table_copy t = info();
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.capacity[1], 200u);
  uint8_t s[512];
  EXPECT_EQ(ide_read64(0, 1, 0, s), -1);
  EXPECT_NE(ide_GetLastError(), 0);
  EXPECT_EQ(init_listed(paths), 1);
  EXPECT_EQ(ide_read64(1, 1, 1, s), 0) << "open again after ide_init";
}

TEST(DiskLibrary, TransfersAreWholeOrFail) {
  temp_dir dir;
  const std::string path = make_drive(dir, 0, kind::zizo, 100, 0xABCD);
  drive_env drives({path});
  // Three sectors are enough for the largest transfer that succeeds. The count of 65537 needs just
  // one, as it is reduced to 1 before anything moves.
  std::vector<uint8_t> buffer(3 * 512, 0x77);
  struct transfer_case {
    const char* name;
    unsigned disk, count;
    uint64_t sector;
    bool write;
    int expected;
  };
  // The write comes first because later rows read into the same buffer and replace the 0x77 bytes
  // that the file is checked for at the end. On 100 sectors, 98 + 2 just fits and 99 + 2 does not.
  // Sector 2^60 would be byte 2^69, which wraps to 0 in 64 bits, so the range has to be checked in
  // sectors or this read would land on sector 0.
  const transfer_case cases[] = {
      {"write inside", 0, 3, 50, true, 0},
      {"count 0 moves nothing", 0, 0, 0, false, 0},
      {"count 0 also past the end", 0, 0, 5000, true, 0},
      {"last two sectors", 0, 2, 98, false, 0},
      {"running past the end", 0, 2, 99, false, -1},
      {"write running past the end", 0, 2, 99, true, -1},
      {"far beyond the end", 0, 1, uint64_t{1} << 60, false, -1},
      {"disk taken modulo 65536", 65536, 1, 1, false, 0},
      {"count taken modulo 65536", 0, 65536 + 1, 1, false, 0},
      {"no such disk", 1, 1, 0, false, -1},
      {"disk 32 and above", 40, 1, 0, true, -1},
  };
  for (const transfer_case& c : cases) {
    // Each case starts with errno at 0, so a value left by an earlier case cannot pass for the
    // error expected from this one.
    errno = 0;
    int rc = c.write ? ide_write64(c.disk, c.count, c.sector, buffer.data())
                     : ide_read64(c.disk, c.count, c.sector, buffer.data());
    EXPECT_EQ(rc, c.expected) << c.name;
    if (c.expected != 0) {
      EXPECT_NE(ide_GetLastError(), 0) << c.name;
    }
  }
  EXPECT_EQ(ide_read64(0, 1, 0, nullptr), -1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 100 * 512) << "a write past the end does not grow the image";
  EXPECT_TRUE(file_bytes(path).substr(50 * 512, 3 * 512) == std::string(3 * 512, '\x77'));
  // Disk 65536 becomes disk 0 and count 65537 becomes 1. The id 0xABCD is stored low byte first,
  // so the first byte read is 0xCD.
  EXPECT_EQ(ide_read64(65536, 65537, 1, buffer.data()), 0);
  EXPECT_EQ(buffer[0], 0xCD) << "sector 1 of disk 0";
}

// A drive that refuses writes gets the memory overlay: repairs work as in
// read-only mode and the drive stays unchanged.
TEST(DiskLibrary, ReadOnlyDriveIsFoundAndKeepsWritesInMemory) {
  temp_dir dir;
  const std::string image = make_drive(dir, 0, kind::zizo, 64, 0x5150);
  std::string path = image;
  // Locals go in reverse order: drives is declared after the loop device and closes first, then
  // the device is released, and last the directory with the image is removed. Declaring the device
  // after drives would release it while still open.
  std::unique_ptr<loop_device> loop;
  if (geteuid() == 0) {
    // Root opens any file for writing; a read-only loop device refuses.
    loop = std::make_unique<loop_device>(image, true);
    if (loop->path().empty())
      GTEST_SKIP() << needs_machine("no read-only drive to test with: " + loop->why_not());
    path = loop->path();
  } else {
    // Without root rights the file mode alone is enough to make opening for writing fail.
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  }
  const std::string before = file_bytes(image);
  drive_env drives({path});
  ASSERT_EQ(drives.disk_count(), 1);
  EXPECT_EQ(info().capacity[0], 64u);
  EXPECT_EQ(id_of_disk(0), 0x5150u);
  uint8_t s[512] = {1, 2, 3};
  EXPECT_EQ(ide_write64(0, 1, 5, s), 0);
  uint8_t back[512] = {};
  ASSERT_EQ(ide_read64(0, 1, 5, back), 0);
  EXPECT_EQ(std::memcmp(back, s, sizeof s), 0);
  // The comparison comes after the drives were closed and opened again, so it also covers anything
  // that closing could have written back.
  drives.rediscover();
  EXPECT_EQ(file_bytes(image), before);
}

TEST(DiskLibrary, ReadOnlyModeKeepsWritesInMemory) {
  temp_dir dir;
  const std::string path = make_drive(dir, 0, kind::zizo, 64, 0x5150);
  const std::string before = file_bytes(path);
  drive_env drives({path}, true);
  ASSERT_EQ(drives.disk_count(), 1);
  std::vector<uint8_t> out(3 * 512);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(ide_write64(0, 2, 1, out.data()), 0);         // sectors 1, 2
  // These bytes start with 0, 7, 14, 21 and are no signature. Had the write reached the image, the
  // rediscovery at the end would find no disk.
  ASSERT_EQ(ide_write64(0, 1, 0, out.data() + 1024), 0);  // the signature sector too
  EXPECT_EQ(ide_write64(0, 1, 64, out.data()), -1) << "no sector beyond the drive, even in memory";
  std::vector<uint8_t> in(4 * 512);
  // One read crosses from memory into the image: sector 0 comes from the third block of out,
  // sectors 1 and 2 from the first two, and sector 3 from the file.
  ASSERT_EQ(ide_read64(0, 4, 0, in.data()), 0);
  EXPECT_EQ(std::memcmp(in.data(), out.data() + 1024, 512), 0);
  EXPECT_EQ(std::memcmp(in.data() + 512, out.data(), 1024), 0);
  EXPECT_EQ(in[3 * 512], 0) << "sector 3 comes from the image";
  EXPECT_EQ(file_bytes(path), before) << "the image is byte for byte unchanged";
  drives.rediscover();
  EXPECT_EQ(drives.disk_count(), 1) << "the overlay went with the handle; the image still has its signature";
  EXPECT_EQ(id_of_disk(0), 0x5150u);
}

TEST(DiskLibrary, ExportsExactlyItsNames) {
  Dl_info where{};
  // The address of one exported function leads to the file of the library that is actually loaded,
  // so nm looks at the same build that the test runs against.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ide_init), &where), 0);
  if (std::system("nm --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << needs_package("binutils", "nm is not installed");
  const std::string command = std::string("nm -D --defined-only '") + where.dli_fname + "'";
  const command_result listed = run_shell(command);
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::set<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    char address[64], type[8], name[900];
    // The widths leave room for the final zero in each buffer. Lines that do not have all three
    // fields are passed over.
    if (std::sscanf(line.c_str(), "%63s %7s %899s", address, type, name) == 3) names.insert(name);
  }
  const std::set<std::string> expected = {
      "ide_init",           "ide_close",         "ide_getinfo64",       "ide_read64",
      "ide_write64",        "ide_wakeup",        "ide_setstandby",      "ide_setstandby_multi",
      "ide_GetLastError",   "ide_direct_source", "ide_init_options",    "ide_default_options",
      "ide_read64_salvage", "ide_unreadable",    "ide_describe_drives", "ide_read_whole_disk",
      "ide_mark_unreadable"};
  // Comparing whole sets fails both for a name that is missing and for one that is exported in
  // addition, so a new export has to be entered in the list above.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ide_wakeup(3), 0);
  EXPECT_EQ(ide_setstandby(1, 2), 0);
  EXPECT_EQ(ide_setstandby_multi(), 0);
}

// A range is read straight from the image only where nothing in memory
// stands in for the image's bytes.
TEST(DiskLibrary, DirectSourceNamesTheImageBytesUnlessWrittenInMemory) {
  temp_dir dir;
  const std::string path = make_drive(dir, 0, kind::zizo, 64, 0x5150);
  drive_env drives({path}, true);
  ASSERT_EQ(drives.disk_count(), 1);
  std::vector<uint8_t> written(512, 0x77);
  ASSERT_EQ(ide_write64(0, 1, 10, written.data()), 0);
  // Sector 10 is the only one held in memory. 9 sectors from 1 end at sector 9 and 53 from 11 end
  // at 63, the last one, so both are direct. 4 from 8 cover sector 10 and are refused as a whole.
  // Also refused are a range past the end, a count of 0 and a disk that does not exist.
  const struct {
    unsigned disk, count;
    uint64_t sector;
    bool direct;
  } cases[] = {
      {0, 3, 0, true},   {0, 9, 1, true},  {0, 1, 10, false}, {0, 4, 8, false},    {0, 53, 11, true},
      {0, 2, 63, false}, {0, 0, 5, false}, {1, 1, 0, false},  {65536, 1, 1, true},  // the disk number is the
                                                                                    // low 16 bits
  };
  for (const auto& c : cases) {
    int fd = -1;
    uint64_t offset = 0;
    const int r = ide_direct_source(c.disk, c.count, c.sector, &fd, &offset);
    // Any result other than 0 counts as a refusal, and fd and offset are then not used.
    ASSERT_EQ(r == 0, c.direct) << c.disk << " " << c.sector << "+" << c.count;
    if (!c.direct) continue;
    EXPECT_EQ(offset, c.sector * 512);
    std::vector<uint8_t> direct(c.count * 512), read(c.count * 512);
    // The bytes at the returned position are compared with a normal read of the same range, so the
    // descriptor and the byte offset are tested together.
    ASSERT_EQ(pread(fd, direct.data(), direct.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(direct.size()));
    ASSERT_EQ(ide_read64(c.disk, c.count, c.sector, read.data()), 0);
    EXPECT_TRUE(direct == read) << c.sector;
  }
}

TEST(DiskLibrary, FindsALoopDeviceAmongTheBlockDevices) {
  temp_dir dir;
  std::random_device seed;
  // A random id keeps other disks of the machine from being taken for this one. The lowest bit is
  // set so that it is never 0, the value id_of_disk returns for a failed read.
  const uint32_t id = (seed() & 0x7FFFFFFF) | 1;
  const std::string image = make_drive(dir, 0, kind::zizo, 2048, id);
  loop_device loop(image, false);
  if (loop.path().empty()) GTEST_SKIP() << needs_machine("no loop device: " + loop.why_not());
  sektal_options o;
  // No drive list is given, so the library searches the machine's block devices itself.
  ide_default_options(&o);
  o.read_only = 1;  // nothing may reach the machine's own disks
  ide_close();
  ide_init_options(&o);
  // With a null table only the number of disks is returned.
  const int count = ide_getinfo64(nullptr);
  int found = -1;
  for (int n = 0; n < count; ++n) {
    if (id_of_disk(n) == id) found = n;
  }
  const disk_table_copy t = info();
  // The disks are closed before the assertion, because a failing ASSERT leaves the test at once
  // and would keep the machine's drives open.
  ide_close();
  // Drives that cannot be opened are skipped, so the loop device is reached.
  ASSERT_GE(found, 0) << loop.path() << " was not found among " << count << " disks";
  EXPECT_EQ(t.capacity[found], 2048u);
}
}  // namespace

namespace {
// A salvaging read of a healthy drive is a plain read, through an image
// file and through a loop device (read past the page cache, into a buffer
// that is not aligned), and maps nothing.
TEST(DiskLibrary, SalvagingReadOfAHealthyDriveIsItsBytes) {
  temp_dir dir;
  const std::string image = make_drive(dir, 0, kind::zizo, 4096, 0x5A17);
  const std::string bytes = file_bytes(image);
  loop_device loop(image, true);
  // The image is always disk 0 and the loop device, if there is one, disk 1. Both show the same
  // file, so one set of expected bytes serves for both.
  std::vector<std::string> paths = {image};
  if (!loop.path().empty()) paths.push_back(loop.path());
  drive_env drives(paths, true);
  ASSERT_EQ(drives.disk_count(), static_cast<int>(paths.size()));
  for (unsigned disk = 0; disk < paths.size(); ++disk) {
    // One extra byte allows the buffer to start at an odd address while all 4096 sectors still
    // fit.
    std::vector<uint8_t> buffer(4096 * 512 + 1);
    uint8_t* unaligned = buffer.data() + 1;
    ASSERT_EQ(ide_read64_salvage(disk, 4096, 0, unaligned), 0) << paths[disk];
    EXPECT_EQ(std::memcmp(unaligned, bytes.data(), bytes.size()), 0) << paths[disk];
    std::memset(unaligned, 0, 8 * 512);
    ASSERT_EQ(ide_read64(disk, 8, 100, unaligned), 0);
    EXPECT_EQ(std::memcmp(unaligned, bytes.data() + 100 * 512, 8 * 512), 0) << paths[disk];
    sektal_range ranges[2];
    // The result is the number of unreadable ranges, so 0 means that none was recorded during the
    // salvaging read.
    EXPECT_EQ(ide_unreadable(disk, 0, 4096, ranges, 2), 0);
  }
  uint8_t sector[512];
  // The buffer holds one sector although two are asked for. That works only because a range
  // reaching past sector 4095 is refused before any byte is copied.
  EXPECT_EQ(ide_read64_salvage(0, 2, 4095, sector), -1) << "past the end";
  EXPECT_EQ(ide_read64_salvage(9, 1, 0, sector), -1) << "no such disk";
  EXPECT_EQ(ide_read64_salvage(0, 1, 0, nullptr), -1);
  EXPECT_EQ(ide_read64_salvage(0, 0, 0, sector), 0);
  EXPECT_EQ(ide_unreadable(9, 0, 1, nullptr, 0), -1);
  // The skip comes last, so the checks on the image file have run by then and a failure among them
  // is still reported.
  if (loop.path().empty()) GTEST_SKIP() << needs_machine("no loop device: " + loop.why_not());
}
}  // namespace
