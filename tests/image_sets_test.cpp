// Forensic image sets as drives: EWF images (made here with ewfacquire) and
// split raw images (made with split) of small ZIZO images must list and read
// exactly like the plain image, never change, and fail only what is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/le.h"
#include "drive_env.h"
#include "run_command.h"
#include "sektal.h"
#include "skip_reason.h"
#include "temp_dir.h"

#ifdef ZIZO_MKIMAGE
namespace {
namespace fs = std::filesystem;

// 32 MiB gives 65536 sectors of 512 bytes. Both numbers are used as exact expectations below, in
// the disk lines, the capacities and the piece count, so a new size here also changes the 34
// pieces written out in two tests.
constexpr uint64_t IMAGE_BYTES = 32ull << 20;
constexpr uint64_t IMAGE_SECTORS = IMAGE_BYTES / 512;
// 1000001 is 1953 sectors and 65 bytes, so the first piece ends inside sector 1953 and each later
// cut falls 65 bytes further into its sector.
constexpr uint64_t PIECE_BYTES = 1000001;  // pieces that end inside sectors
// Three lines make three recordings, and the smallest has 1000000 bytes; the tests check both, so
// keep them in step with this text.
constexpr const char* RECORDINGS =
    "1 R dav 2024-03-14T08:00:00 600 3000000\n"
    "2 A dav 2024-03-14T09:00:00 300 1000000\n"
    "1 M dav 2024-03-14T10:00:00 300 1500000\n";

// libewf 20140813 leaks a chunk buffer for every chunk it reads from a
// damaged segment set; the sanitizer build would fail these tests on it.
constexpr const char* LIBEWF_LEAK = "leak:libewf_chunk_data_initialize\n";
}  // namespace
// The LeakSanitizer runtime looks this hook up by its C name, so it has to stand outside the
// unnamed namespace, which would give it internal linkage. It covers this test program; the CLI
// runs as a process of its own and gets the same text through a file, see leak_suppressions.
extern "C" const char* __lsan_default_suppressions() { return LIBEWF_LEAK; }
namespace {

// A file that cannot be opened gives an empty string, not an error, so a comparison of two such
// results would pass.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Records a failure without ending the test: make_ewf and make_split ignore the result, and the
// test goes on with whatever files the tool left.
bool succeeds(const std::vector<std::string>& argv) {
  command_result r = run_command(argv);
  EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
  return r.status == 0;
}

// "command" is a shell builtin and not a program, so the question has to go through sh.
bool have_ewf_tools() { return run_command({"sh", "-c", "command -v ewfacquire"}).status == 0; }

// Why EWF cases cannot run here, "" when they can.
std::string ewf_missing() {
#ifndef RECLIFT_HAVE_LIBEWF
  // Returns ahead of the tool check, so a build without libewf names the library, whether or not
  // ewfacquire is installed.
  return needs_package("libewf-dev", "this build has no EWF support (libewf was not found)");
#endif
  return have_ewf_tools() ? "" : needs_package("ewf-tools", "ewf-tools (ewfacquire) are not installed");
}

// The files of an image set, in name order.
std::vector<std::string> set_files(const std::string& folder) {
  // directory_iterator gives no fixed order. The sort puts img.E01 before img.E02, and callers
  // rely on it when they take [1], [2] or back() as the second, third and last segment.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The paths go in along with the contents, so a file that was added, removed or renamed changes
// the result as surely as a changed byte does.
std::string set_bytes(const std::string& folder) {
  std::string all;
  for (const std::string& f : set_files(folder)) all += f + "\n" + file_bytes(f);
  return all;
}

// A ZIZO image with its EWF and split raw copies, each set in a folder of its own.
struct image_sets {
  // Must stay the first member: the initializers of the paths below call dir.file, and members are
  // initialized in the order of declaration.
  temp_dir dir;
  std::string plain = dir.file("plain.img");
  std::string ewf = dir.file("ewf/img.E01");
  std::string split = dir.file("split/img.001");

  // The options go to zizo-mkimage unquoted, so they may hold several words. With a source_name
  // other than plain.img the caller has to write that file before make_ewf or make_split; the
  // constructor sets its path and does not create it.
  explicit image_sets(const std::string& options = "", const std::string& source_name = "plain.img") {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // list before zizo-mkimage reads it.
    std::ofstream(dir.file("recordings.txt")) << RECORDINGS;
    const std::string command = "TZ=UTC '" ZIZO_MKIMAGE "' --size " + std::to_string(IMAGE_BYTES) +
                                " --cluster-sectors 64 " + options + " '" + plain + "' '" +
                                dir.file("recordings.txt") + "' >/dev/null 2>&1";
    // Throws because a constructor cannot use the ASSERT macros, which return from the function
    // they stand in; gtest reports the exception as a failed test.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("zizo-mkimage failed");
    source = source_name == "plain.img" ? plain : dir.file(source_name);
    fs::create_directory(dir.file("ewf"));
    fs::create_directory(dir.file("split"));
  }
  // Copies source into segments of at most 1 MiB, so that the image spans several files. The
  // target has no extension, as ewfacquire adds .E01, .E02 and so on itself. Extra options go in
  // ahead of the source, which has to come last. -u keeps the tool from asking questions that
  // nobody would answer.
  void make_ewf(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {"ewfacquire", "-u", "-q", "-c", "fast", "-S", "1048576"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-t", dir.file("ewf/img"), source});
    succeeds(argv);
  }
  // Numbering from 1 with three digits gives img.001, img.002 and so on. The plain image makes 33
  // whole pieces, 33000033 bytes, and a 34th of the 554399 bytes left over.
  void make_split() {
    succeeds({"split", "-b", std::to_string(PIECE_BYTES), "-d", "-a", "3", "--numeric-suffixes=1", source,
              dir.file("split/img.")});
  }
  // What make_ewf and make_split copy: the plain image, unless the constructor was given another
  // name.
  std::string source;
};

const std::string& leak_suppressions() {
  // Static, so the folder outlives each single test and the path stays valid for CLI runs up to
  // the end of the program.
  static temp_dir dir;
  static const std::string path = dir.file("lsan.supp");
  std::ofstream(path) << LIBEWF_LEAK;
  return path;
}

// The order of drives is the order of the --drive options, and so decides which disk number an
// image gets. Global options go before args, which starts with the command. TZ=UTC keeps the
// listed times independent of the machine's time zone.
command_result cli(const std::vector<std::string>& drives, const std::vector<std::string>& args,
                   bool write = false) {
  std::vector<std::string> argv = {"env", "TZ=UTC", "LSAN_OPTIONS=suppressions=" + leak_suppressions(),
                                   RECLIFT_CLI};
  if (write) argv.push_back("--write");
  for (const std::string& d : drives) argv.insert(argv.end(), {"--drive", d});
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

// Every recording of the drive's first partition: its listing line and bytes.
struct recording {
  std::string line;
  std::string bytes;
  bool read_ok = false;
  // Compares read_ok too, so a failed read never equals a good one, even if the same bytes came
  // out before it failed.
  bool operator==(const recording&) const = default;
};

// Walks the drive the way a user would: one ls for the days, one for the recordings of each day,
// then a cat for each. Every step is a new CLI process that mounts the drive afresh, so writes
// kept in memory do not carry over from one to the next. A day that cannot be listed adds no
// recordings and no failure here, which is why callers check the count.
std::vector<recording> recordings_of(const std::string& drive, bool write = false) {
  std::vector<recording> all;
  command_result days = cli({drive}, {"ls", "/mnt/idea0/*"}, write);
  EXPECT_EQ(days.status, 0) << days.err;
  std::istringstream day_lines(days.out);
  for (std::string day; std::getline(day_lines, day);) {
    command_result list = cli({drive}, {"ls", "/mnt/idea0/" + day + "/000/*"}, write);
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
      // The name ends at the first tab; a line without a tab is taken whole.
      const std::string name = line.substr(0, line.find('\t'));
      command_result cat = cli({drive}, {"cat", "/mnt/idea0/" + day + "/000/" + name}, write);
      all.push_back({day + "/" + line, cat.out, cat.status == 0});
    }
  }
  return all;
}

// Reads of count sectors at every multiple of count: the sector numbers that
// failed; every read that worked must hold the plain image's bytes.
std::vector<uint64_t> failed_reads(int disk, const std::string& plain_bytes, uint32_t count) {
  std::vector<uint64_t> failed;
  std::vector<char> buffer(count * 512);
  for (uint64_t s = 0; s + count <= IMAGE_SECTORS; s += count) {
    if (ide_read64(disk, count, s, buffer.data()) != 0) {
      failed.push_back(s);
      continue;
    }
    if (std::string(buffer.data(), buffer.size()) != plain_bytes.substr(s * 512, buffer.size())) {
      // Stops at the first mismatch, since a shifted image would otherwise report thousands of
      // them.
      ADD_FAILURE() << "disk " << disk << ": sectors from " << s << " read with other bytes";
      return failed;
    }
  }
  return failed;
}

uint64_t capacity_of(int disk) {
  uint8_t table[SEKTAL_DISK_TABLE_SIZE];
  ide_getinfo64(table);
  // Capacities are 64-bit numbers 8 bytes apart, so disk 1 is found at CAPACITY + 8.
  return get_u64(table, disk_table::CAPACITY + 8 * disk);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test would run on. The do-while makes it a single
// statement that takes a semicolon.
#define REQUIRE_EWF()                                                             \
  do {                                                                            \
    if (const std::string why = ewf_missing(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

TEST(ImageSets, DisksSayWhatBacksThem) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  sets.make_split();
  // The number of segments depends on how well the image compresses, so it is counted from the
  // folder; the number of raw pieces follows from the sizes and is written out as 34.
  const size_t segments = set_files(sets.dir.file("ewf")).size();
  ASSERT_GE(segments, 3u) << "the EWF image should span several segments";
  const std::string sectors = std::string("\t").append(std::to_string(IMAGE_SECTORS));
  const std::string ewf_line = "1" + sectors + "\tEWF image " + sets.ewf + ", " + std::to_string(segments) +
                               " segments, read-only, writes kept in memory\n";
  const std::string split_line = "2" + sectors + "\tsplit raw image " + sets.split +
                                 ", 34 pieces, read-only, writes kept in memory\n";

  // --write reaches the plain image only: the two sets report the same read-only lines here as in
  // the run without it.
  command_result r = cli({sets.plain, sets.ewf, sets.split}, {"disks", "--verbose"}, true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0" + sectors + "\timage file " + sets.plain + ", read-write\n" + ewf_line + split_line);
  EXPECT_EQ(r.err, "");

  r = cli({sets.plain, sets.ewf, sets.split}, {"disks", "--verbose"});
  EXPECT_EQ(r.out, "0" + sectors + "\timage file " + sets.plain + ", read-only, writes kept in memory\n" +
                       ewf_line + split_line);

  // Without --verbose a line ends after the capacity.
  r = cli({sets.plain, sets.ewf, sets.split}, {"disks"});
  EXPECT_EQ(r.out, "0" + sectors + "\n1" + sectors + "\n2" + sectors + "\n");
}

TEST(ImageSets, ListAndReadLikeThePlainImage) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  sets.make_split();
  const std::vector<recording> plain = recordings_of(sets.plain);
  // Without this check three empty listings would equal each other and the test would prove
  // nothing.
  ASSERT_EQ(plain.size(), 3u);
  for (const recording& r : plain) {
    EXPECT_TRUE(r.read_ok) << r.line;
    EXPECT_GE(r.bytes.size(), 1000000u) << r.line;
  }
  EXPECT_EQ(recordings_of(sets.ewf), plain);
  EXPECT_EQ(recordings_of(sets.split), plain);
}

TEST(ImageSets, EverySectorReadsAsInThePlainImage) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  sets.make_split();
  const std::string plain = file_bytes(sets.plain);
  drive_env env({sets.ewf, sets.split});
  ASSERT_EQ(env.disk_count(), 2);
  char sector[512];
  for (int disk = 0; disk < 2; ++disk) {
    EXPECT_EQ(capacity_of(disk), IMAGE_SECTORS);
    // 7 sectors at a time: reads that straddle chunks, segments and pieces.
    EXPECT_EQ(failed_reads(disk, plain, 7), std::vector<uint64_t>{}) << "disk " << disk;
    // Sector 65535 is the last one, and the steps of 7 above do not reach it. A read that starts
    // at the end, or that starts inside and runs over it, has to fail as a whole.
    EXPECT_EQ(ide_read64(disk, 1, IMAGE_SECTORS - 1, sector), 0);
    EXPECT_EQ(ide_read64(disk, 1, IMAGE_SECTORS, sector), -1);
    EXPECT_EQ(ide_read64(disk, 2, IMAGE_SECTORS - 1, sector), -1);
  }
}

TEST(ImageSets, WritesStayInMemory) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  sets.make_split();
  const std::string ewf_before = set_bytes(sets.dir.file("ewf"));
  const std::string split_before = set_bytes(sets.dir.file("split"));
  const std::string plain = file_bytes(sets.plain);
  // Three sectors from 1952 cover bytes 999424 to 1000959. The first raw piece ends at byte
  // 1000001, inside sector 1953, so on the split set this write spans two pieces.
  std::vector<char> pattern(3 * 512, 'w');
  {
    drive_env env({sets.ewf, sets.split});  // not read-only mode: image sets are read-only anyway
    ASSERT_EQ(env.disk_count(), 2);
    for (int disk = 0; disk < 2; ++disk) {
      ASSERT_EQ(ide_write64(disk, 3, 1952, pattern.data()), 0) << disk;
      std::vector<char> back(pattern.size());
      ASSERT_EQ(ide_read64(disk, 3, 1952, back.data()), 0);
      EXPECT_EQ(back, pattern);
    }
    // Finding the drives again drops the writes held in memory, so the same sectors must now show
    // the image's own bytes.
    env.rediscover();
    for (int disk = 0; disk < 2; ++disk) {
      std::vector<char> back(pattern.size());
      ASSERT_EQ(ide_read64(disk, 3, 1952, back.data()), 0);
      EXPECT_EQ(std::string(back.data(), back.size()), plain.substr(1952 * 512, back.size()));
    }
  }
  // Compared after the block above has ended its drive_env, so a write made on closing would show
  // as well. EXPECT_TRUE with == keeps a failure from printing megabytes of image.
  EXPECT_TRUE(set_bytes(sets.dir.file("ewf")) == ewf_before);
  EXPECT_TRUE(set_bytes(sets.dir.file("split")) == split_before);
}

TEST(ImageSets, CrashRepairAtMountLeavesTheImageFilesUnchanged) {
  REQUIRE_EWF();
  image_sets sets("--crash");
  sets.make_ewf();
  sets.make_split();
  const std::string ewf_before = set_bytes(sets.dir.file("ewf"));
  const std::string split_before = set_bytes(sets.dir.file("split"));

  // The same mount on a writable copy of the plain image does repair it.
  const std::string writable = sets.dir.file("writable.img");
  // The repair writes to the file it mounts, so it gets a copy; the plain image has to stay as it
  // was for the comparison two lines below.
  fs::copy_file(sets.plain, writable);
  const std::vector<recording> repaired = recordings_of(writable, true);
  // Shows that the crashed image really needed a repair; without it the equal listings below would
  // say nothing about repairing in memory.
  EXPECT_TRUE(file_bytes(writable) != file_bytes(sets.plain)) << "the image should have been repaired";
  ASSERT_EQ(repaired.size(), 3u) << "the recording left open is closed by the repair";

  // The sets cannot store the repair, so each CLI run makes it again in memory and must still
  // arrive at the recordings of the repaired copy.
  EXPECT_EQ(recordings_of(sets.ewf), repaired);
  EXPECT_EQ(recordings_of(sets.split), repaired);
  EXPECT_TRUE(set_bytes(sets.dir.file("ewf")) == ewf_before);
  EXPECT_TRUE(set_bytes(sets.dir.file("split")) == split_before);
}

TEST(ImageSets, DamagedEwfSegmentsFailTheirSectorsOnly) {
  REQUIRE_EWF();
  // One way to damage a copied set. The function gets the segment paths in order and changes the
  // files in place.
  struct damage_case {
    const char* what;
    bool known_at_open;  // libewf finds truncation at open, changed bytes only when it reads them
    void (*damage)(const std::vector<std::string>& segments);
  };
  const damage_case cases[] = {
      {"eight bytes changed inside the second segment", false,
       [](const std::vector<std::string>& s) {
         std::fstream f(s[1], std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(500000);
         f.write("XXXXXXXX", 8);
       }},
      {"the third segment cut in half", true,
       [](const std::vector<std::string>& s) { fs::resize_file(s[2], fs::file_size(s[2]) / 2); }},
      {"the last segment cut in half", true,
       [](const std::vector<std::string>& s) { fs::resize_file(s.back(), fs::file_size(s.back()) / 2); }},
  };
  image_sets sets;
  sets.make_ewf();
  const std::string plain = file_bytes(sets.plain);
  const std::vector<recording> intact = recordings_of(sets.plain);
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each case, so that damage does not add up and the set in sets stays whole for
    // the next one.
    temp_dir copy;
    std::vector<std::string> segments;
    for (const std::string& f : set_files(sets.dir.file("ewf"))) {
      // The file names are kept because the other segments are found by name from the first one.
      segments.push_back(copy.file(fs::path(f).filename().string()));
      fs::copy_file(f, segments.back());
    }
    c.damage(segments);

    command_result disks = cli({segments[0]}, {"disks", "--verbose"});
    EXPECT_EQ(disks.status, 0) << disks.err;
    // Checked in both directions: a cut segment must be marked as damaged at once, and changed
    // bytes must not be, since nothing has read them yet.
    EXPECT_EQ(disks.out.find("segments (damaged), read-only") != std::string::npos, c.known_at_open)
        << disks.out;
    {
      drive_env env({segments[0]});
      ASSERT_EQ(env.disk_count(), 1);
      // The capacity stays that of the whole disk even when the last segment is cut, so sector
      // numbers do not move.
      EXPECT_EQ(capacity_of(0), IMAGE_SECTORS);
      // 64 sectors are one chunk of this image, so each read stands for exactly one chunk.
      const std::vector<uint64_t> failed = failed_reads(0, plain, 64);
      ASSERT_FALSE(failed.empty());
      // A 1 MiB segment holds about 2048 sectors even when nothing compresses; 1024 leaves a wide
      // margin below that.
      EXPECT_GT(failed.front(), 1024u) << "the first segment is intact";
    }
    // A recording reads whole and right, or fails: never other bytes.
    const std::vector<recording> damaged = recordings_of(segments[0]);
    // Ends the test when a recording is missing, as the loop pairs the two lists by index. The
    // listing itself must survive each kind of damage; just the contents may fail.
    ASSERT_EQ(damaged.size(), intact.size());
    for (size_t i = 0; i < damaged.size(); ++i) {
      EXPECT_EQ(damaged[i].line, intact[i].line);
      if (damaged[i].read_ok) {
        EXPECT_TRUE(damaged[i].bytes == intact[i].bytes) << damaged[i].line;
      }
    }
  }
}

// A first chunk that cannot be read is a damaged drive, named with the
// read error, not a drive without the ZIZO signature.
TEST(ImageSets, AnUnreadableFirstChunkIsNamed) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  std::string first = file_bytes(sets.ewf);
  const size_t sectors = first.find("sectors");  // the section descriptor before the chunk data
  ASSERT_NE(sectors, std::string::npos);
  {
    std::fstream f(sets.ewf, std::ios::in | std::ios::out | std::ios::binary);
    // The section's type name stands at the start of its 76-byte descriptor, so the X bytes land
    // 64 bytes into the first chunk, which holds sector 0.
    f.seekp(static_cast<std::streamoff>(sectors + 76 + 64));
    f.write("XXXXXXXXXXXXXXXX", 16);
  }
  // The damaged set is named first, yet the plain image gets disk number 0: a skipped drive takes
  // no disk number. "drive 0" in the message counts the --drive options instead.
  command_result r = cli({sets.ewf, sets.plain}, {"disks", "--verbose"});
  EXPECT_EQ(r.status, 1);
  const std::string named = "drive 0 (" + sets.ewf + "): sector 0 cannot be read: ";
  const std::string plain_line = "0\t" + std::to_string(IMAGE_SECTORS) + "\timage file " + sets.plain;
  // rfind with position 0 asks whether the text starts with the given one. The messages are
  // matched up to the colon, since the wording of the read error comes after it.
  EXPECT_EQ(r.out.rfind(plain_line, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("-\t-\tskipped " + named), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind("reclift-cli: cannot examine " + named, 0), 0u) << r.err;
}

TEST(ImageSets, ATruncatedPieceFailsOnlyTheBytesItLacks) {
  image_sets sets;
  sets.make_split();
  const std::string plain = file_bytes(sets.plain);
  const uint64_t kept = 500000;
  fs::resize_file(sets.dir.file("split/img.005"), kept);
  // Piece 5 holds bytes 4000004 to 5000004. With 500000 bytes kept, the loss starts at 4500004 and
  // ends before 5000005.
  const uint64_t lost_from = 4 * PIECE_BYTES + kept, lost_to = 5 * PIECE_BYTES;

  command_result disks = cli({sets.split}, {"disks", "--verbose"});
  EXPECT_NE(disks.out.find("34 pieces (truncated), read-only"), std::string::npos) << disks.out;
  drive_env env({sets.split});
  ASSERT_EQ(env.disk_count(), 1);
  EXPECT_EQ(capacity_of(0), IMAGE_SECTORS);
  std::vector<uint64_t> expected;
  // Rounding down includes a sector that lost just some of its bytes. The first is 8789, which
  // starts at 4499968, and the last is 9765, which starts at 4999680 and ends in the intact sixth
  // piece.
  for (uint64_t s = lost_from / 512; s * 512 < lost_to; ++s) expected.push_back(s);
  EXPECT_EQ(failed_reads(0, plain, 1), expected);
}

TEST(ImageSets, AMissingSegmentIsNamed) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  sets.make_split();
  // Listed while the set is complete, as the names of the third and last segments are needed after
  // those files have been moved away.
  const std::vector<std::string> ewf = set_files(sets.dir.file("ewf"));
  struct missing_case {
    std::string first, removed, message;
  };
  const missing_case cases[] = {
      {sets.ewf, ewf[2], "segment " + ewf[2] + " is missing"},
      {sets.ewf, ewf.back(), "segment " + ewf.back() + " is missing"},
      {sets.split, sets.dir.file("split/img.003"), "piece " + sets.dir.file("split/img.003") + " is missing"},
  };
  for (const missing_case& c : cases) {
    const std::string aside = c.removed + ".aside";
    fs::rename(c.removed, aside);
    // The set is named and missing; the drive after it is still examined.
    command_result r = cli({c.first, sets.plain}, {"disks", "--verbose"});
    EXPECT_EQ(r.status, 1);
    const std::string plain_line = "0\t" + std::to_string(IMAGE_SECTORS) + "\timage file " + sets.plain;
    EXPECT_EQ(r.out, plain_line + ", read-only, writes kept in memory\n-\t-\tskipped drive 0 (" + c.first +
                         "): " + c.message + "\n");
    EXPECT_EQ(r.err, "reclift-cli: cannot examine drive 0 (" + c.first + "): " + c.message + "\n");
    // Puts the file back, so that the next case misses a single file again.
    fs::rename(aside, c.removed);
  }
}

TEST(ImageSets, APartialLastSectorIsLeftOut) {
  // 100 bytes past the last whole sector; EWF with 520-byte media sectors,
  // whose media size is no multiple of 512 either.
  image_sets sets("", "odd.raw");
  {
    std::ofstream odd(sets.source, std::ios::binary);
    odd << file_bytes(sets.plain) << std::string(100, 'x');
  }
  sets.make_split();
  std::vector<std::string> drives = {sets.split};
  // 33554532 bytes are 65536 whole sectors and 100 bytes, so the split set has the capacity of the
  // plain image.
  std::vector<uint64_t> sectors = {IMAGE_SECTORS};
  // Without the EWF tools the test still checks the split set instead of skipping.
  if (ewf_missing().empty()) {
    sets.make_ewf({"-P", "520"});
    drives.push_back(sets.ewf);
    // Rounds down twice: 33554532 bytes hold 64527 media sectors of 520, which is 33554040 bytes,
    // and those hold 65535 sectors of 512 with 120 bytes left over. The EWF disk is therefore one
    // sector shorter than the split one.
    sectors.push_back((IMAGE_BYTES + 100) / 520 * 520 / 512);
  }
  const std::string plain = file_bytes(sets.plain);
  drive_env env(drives);
  ASSERT_EQ(env.disk_count(), static_cast<int>(drives.size()));
  char sector[512];
  for (int disk = 0; disk < env.disk_count(); ++disk) {
    SCOPED_TRACE(drives[disk]);
    const uint64_t last = sectors[disk] - 1;
    EXPECT_EQ(capacity_of(disk), sectors[disk]);
    ASSERT_EQ(ide_read64(disk, 1, last, sector), 0);
    EXPECT_EQ(std::string(sector, 512), plain.substr(last * 512, 512));
    EXPECT_EQ(ide_read64(disk, 1, last + 1, sector), -1);
  }
}
// A chunk of an EWF image that fails its checksum is an unreadable range:
// a salvaging read of the whole drive gets every other sector as the plain
// image has it and zeros there, and the map names whole chunks.
TEST(ImageSets, AnEwfChunkThatFailsItsChecksumIsAnUnreadableRange) {
  REQUIRE_EWF();
  image_sets sets;
  sets.make_ewf();
  const std::string plain = file_bytes(sets.plain);
  const std::vector<std::string> segments = set_files(sets.dir.file("ewf"));
  ASSERT_GE(segments.size(), 2u);
  {
    std::fstream f(segments[1], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(500000);
    f.write("XXXXXXXX", 8);
  }
  drive_env env({segments[0]});
  ASSERT_EQ(env.disk_count(), 1);
  // Filled with 0x55 so that a bad chunk the salvaging read merely left alone differs from one it
  // set to zeros.
  std::string read(plain.size(), '\x55');
  int unreadable = 0;
  // 2048 sectors are 1 MiB, and 65536 divides evenly into 32 such reads, so the last one ends
  // exactly at the end of the buffer.
  for (uint64_t s = 0; s < IMAGE_SECTORS; s += 2048) {
    const int n = ide_read64_salvage(0, 2048, s, read.data() + s * 512);
    ASSERT_GE(n, 0) << s;
    // A result above 0 counts the unreadable sectors of that read; the sum is checked against the
    // map below.
    unreadable += n;
  }
  ASSERT_GT(unreadable, 0);
  std::vector<sektal_range> ranges(16);
  // Asked after the whole drive has been read, since the damage is found by reading. The result is
  // the number of ranges listed, and the vector is cut to it.
  const int listed = ide_unreadable(0, 0, IMAGE_SECTORS, ranges.data(), 16);
  ASSERT_GE(listed, 1);
  ranges.resize(static_cast<size_t>(listed));
  uint64_t mapped = 0;
  std::string expected = plain;
  for (const sektal_range& r : ranges) {
    EXPECT_EQ(r.first % 64, 0u) << "whole chunks";
    EXPECT_EQ(r.count % 64, 0u) << "whole chunks";
    // Builds the expected image from the map itself: plain bytes with zeros in each listed range.
    // A range that is missing or too long then shows up as a difference from what was read.
    std::fill(expected.begin() + r.first * 512, expected.begin() + (r.first + r.count) * 512, '\0');
    mapped += r.count;
  }
  EXPECT_EQ(mapped, static_cast<uint64_t>(unreadable));
  EXPECT_TRUE(read == expected) << "every other sector as in the plain image, zeros in the bad chunks";
  uint8_t sector[512];
  // The salvaging read must not make the chunk count as readable for ordinary reads afterwards.
  EXPECT_EQ(ide_read64(0, 1, ranges[0].first, sector), -1) << "all or nothing, as before";
}

}  // namespace
#endif
