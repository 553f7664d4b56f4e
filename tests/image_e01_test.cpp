// `reclift-cli image --format e01`: an E01 that ewfverify passes, whose
// stored MD5 is the source's, with the case fields in its header, that reads
// back as a drive with the same recordings, and that lists the sectors that
// stayed unreadable as its error ranges.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulated_disk.h"
#include "kill_loop.h"
#include "run_command.h"
#include "skip_reason.h"
#include "temp_dir.h"

namespace {
#if defined(ZIZO_MKIMAGE) && defined(RECLIFT_HAVE_LIBEWF)
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

struct source_disk {
  temp_dir dir;
  std::string image = dir.file("src.img");
  explicit source_disk(const char* bytes = "67108864") {
    std::ofstream(dir.file("list.txt")) << "1 R dav 2024-03-14T08:00:00 600 3000000\n"
                                           "2 A dav 2024-03-14T09:00:00 300 1500000\n";
    if (run_command({ZIZO_MKIMAGE, "--size", bytes, "--cluster-sectors", "64", image, dir.file("list.txt")})
            .status != 0)
      throw std::runtime_error("zizo-mkimage failed");
  }
};

const std::vector<std::string> CASE_FIELDS = {"--case",     "C-27",       "--evidence-number", "EV 1",
                                              "--examiner", "A. Example", "--notes",           "seized 2024"};

std::vector<std::string> image_e01(const std::string& drive, const std::string& out) {
  std::vector<std::string> argv = {RECLIFT_CLI, "--drive", drive, "image",    "--disk",
                                   "1",         "--to",    out,   "--format", "e01"};
  argv.insert(argv.end(), CASE_FIELDS.begin(), CASE_FIELDS.end());
  return argv;
}

// The recordings of a drive: their list, then each one's bytes.
std::string recordings_of(const std::string& drive, const std::string& dest) {
  const command_result list = run_command({RECLIFT_CLI, "--drive", drive, "search", "--disk", "1", "--from",
                                           "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"});
  const command_result copy = run_command({RECLIFT_CLI, "--drive", drive, "download", "--disk", "1", "--from",
                                           "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59", "--dest",
                                           dest});
  if (list.status != 0 || copy.status != 0) return "failed: " + list.err + copy.err;
  std::string text = list.out;
  const command_result files = run_command({"sh", "-c", "cd '" + dest + "' && find . -name '*.dav' | sort"});
  text += files.out;
  size_t at = 0;
  for (size_t nl; (nl = files.out.find('\n', at)) != std::string::npos; at = nl + 1)
    text += slurp(dest + "/" + files.out.substr(at, nl - at));
  return text;
}

TEST(CliImageE01, VerifiesCarriesTheCaseAndReadsBackWithTheSameRecordings) {
  if (run_command({"ewfverify", "-V"}).status != 0)
    GTEST_SKIP() << needs_package("ewf-tools", "no ewfverify");
  const source_disk disk;
  const std::string out = disk.dir.file("case.E01");
  const command_result r = run_command(image_e01(disk.image, out));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(out + ".raw.part")) << "the working image stays behind";
  EXPECT_EQ(r.out, slurp(out + ".hashes"));

  const command_result verify = run_command({"ewfverify", "-q", out});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  const command_result md5 = run_command({"md5sum", disk.image});
  const std::string source_md5 = md5.out.substr(0, 32);
  EXPECT_NE(verify.out.find("MD5 hash stored in file:\t\t" + source_md5), std::string::npos) << verify.out;
  EXPECT_NE(r.out.find("MD5 " + source_md5 + "\n"), std::string::npos) << r.out;
  const command_result sha1 = run_command({"sha1sum", disk.image});
  const command_result info = run_command({"ewfinfo", out});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line :
       {"Case number:\t\tC-27", "Evidence number:\tEV 1", "Examiner name:\t\tA. Example",
        "Notes:\t\t\tseized 2024", "Compression level:\tno compression", "Media type:\t\tfixed disk",
        "Is physical:\t\tyes", "Media size:\t\t64 MiB (67108864 bytes)"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  EXPECT_NE(info.out.find("SHA1:\t\t\t" + sha1.out.substr(0, 40)), std::string::npos) << info.out;

  EXPECT_EQ(recordings_of(out, disk.dir.file("from-e01")),
            recordings_of(disk.image, disk.dir.file("from-src")));

  // Run again, the map says the disk was read but its working image is
  // gone: refused, rather than an E01 of zeros over the good one.
  const std::string before = slurp(out);
  const command_result again = run_command(image_e01(disk.image, out));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("remove the map"), std::string::npos) << again.err;
  EXPECT_EQ(slurp(out), before);
}

TEST(CliImageE01, SectorsThatStayUnreadableAreZerosInTheHashesAndErrorRangesInTheImage) {
  if (run_command({"ewfverify", "-V"}).status != 0)
    GTEST_SKIP() << needs_package("ewf-tools", "no ewfverify");
  const source_disk disk;
  emulated_faults faults;
  faults.bad = {{100000, 8}};
  emulated_disk failing(disk.image, faults);
  if (!failing.ready()) GTEST_SKIP() << failing.why_not();
  const std::string out = disk.dir.file("bad.E01");
  const command_result r = run_command(image_e01(failing.drive(), out));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("unreadable 51200000-51204095\n"), std::string::npos) << r.out;

  std::string zeroed = slurp(disk.image);
  zeroed.replace(51200000, 4096, 4096, '\0');
  std::ofstream(disk.dir.file("zeroed.img"), std::ios::binary) << zeroed;
  const std::string md5 = run_command({"md5sum", disk.dir.file("zeroed.img")}).out.substr(0, 32);
  const command_result verify = run_command({"ewfverify", "-q", out});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("MD5 hash stored in file:\t\t" + md5), std::string::npos) << verify.out;
  const command_result info = run_command({"ewfinfo", out});
  EXPECT_NE(info.out.find("at sector(s): 100000 - 100007 number: 8"), std::string::npos) << info.out;
}
// A run killed at random moments and resumed writes the E01 again from the
// start out of its working image: it verifies and stores the source's MD5.
TEST(CliImageE01, RunsKilledAtRandomMomentsResumeToAnImageThatVerifies) {
  if (run_command({"ewfverify", "-V"}).status != 0)
    GTEST_SKIP() << needs_package("ewf-tools", "no ewfverify");
  const source_disk disk("268435456");
  const std::string out = disk.dir.file("killed.E01");
  const std::vector<std::string> argv = image_e01(disk.image, out);
  const int killed = kill_at_random_moments(argv, 5, 27);
  EXPECT_GT(killed, 0);
  const command_result last = run_command(argv);
  ASSERT_EQ(last.status, 0) << last.err;
  const std::string md5 = run_command({"md5sum", disk.image}).out.substr(0, 32);
  const command_result verify = run_command({"ewfverify", "-q", out});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("MD5 hash stored in file:\t\t" + md5), std::string::npos) << verify.out;
  EXPECT_FALSE(exists(out + ".raw.part"));
}
#endif
}  // namespace
