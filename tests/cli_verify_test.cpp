// A download folder checked again: verify names a changed byte, a missing
// file and one not in the manifest, passes on a folder moved elsewhere, and
// compares the drives with the report's hash and the MD5 and SHA-1 an EWF
// image stores; report runs keep every earlier report and the case fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/md5.h"
#include "core/sha256.h"
#include "run_command.h"
#include "temp_dir.h"

// Checks what verify and report say about a download folder after it has been damaged, moved or
// set beside other drives. The fixture writes one image with zizo-mkimage, and every test
// downloads from it first, because verify works from the manifest which that leaves in dest. A
// test then changes the folder or the drive and compares the exit status, the listing and the
// report files. Programs are run from argument lists. This first function is a hook that
// LeakSanitizer looks up by name, so it needs C linkage; it silences leaks that pass through the
// named libewf function.
extern "C" const char* __lsan_default_suppressions() { return "leak:libewf_chunk_data_initialize\n"; }

namespace {
namespace fs = std::filesystem;

// A missing file reads as an empty string, so a comparison with real content fails without a
// separate check that the file exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A newline at the end adds no empty line, and empty text gives no lines, so the size is the
// number of lines printed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of verify's listing that do not say "matches".
std::vector<std::string> problems_of(const std::string& out) {
  // Keeps the first two tab-separated fields, the verdict and the path, and cuts what follows. A
  // line with fewer than two tabs is kept whole, so an unexpected message also shows up as a
  // problem.
  std::vector<std::string> found;
  for (const std::string& l : lines_of(out))
    if (l.rfind("matches\t", 0) != 0) found.push_back(l.substr(0, l.find('\t', l.find('\t') + 1)));
  return found;
}

// The folder of channel 1 on the day of the recordings, below the destination. It holds a single
// copy, made from a.bin.
constexpr const char FIRST[] = "Disk00_Part00/2024-03-14/001/";

// Two recordings of random bytes on one image.
class CliVerify : public testing::Test {
 protected:
  temp_dir dir;
  std::string image = dir.file("disk.img");
  std::string dest = dir.file("out");

  void SetUp() override {
    // The fixed seed makes the same bytes on every run and platform, so a failure can be repeated.
    std::mt19937 random(5);
    for (const char* name : {"a.bin", "b.bin"}) {
      std::string bytes(200000, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      std::ofstream(dir.file(name), std::ios::binary) << bytes;
    }
    std::ofstream(dir.file("list.txt"))
        << "1 R dav 2024-03-14T08:00:00 60 200000 " << dir.file("a.bin") << "\n"
        << "2 A dav 2024-03-14T09:00:00 60 200000 " << dir.file("b.bin") << "\n";
    // A fatal failure in SetUp keeps the test body from running without an image.
    ASSERT_EQ(run_command({ZIZO_MKIMAGE, "--size", "33554432", "--cluster-sectors", "64", image,
                           dir.file("list.txt")})
                  .status,
              0);
  }

  // env sets the time zone here because no shell is involved, and values with spaces, such as an
  // examiner's name, stay one argument. An empty drive leaves out --drive, so a folder can be
  // verified without any disk.
  command_result cli(const std::string& drive, std::vector<std::string> args) {
    std::vector<std::string> argv = {"env", "TZ=UTC", RECLIFT_CLI, "--read-only"};
    if (!drive.empty()) argv.insert(argv.end(), {"--drive", drive});
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }
  command_result download(const std::string& drive, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "download", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59",
        "--dest",   dest};
    args.insert(args.end(), more.begin(), more.end());
    return cli(drive, args);
  }
  command_result verify(const std::string& folder, const std::string& drive = "") {
    return cli(drive, {"verify", "--dest", folder});
  }
  // Relies on there being one file in that folder. It throws if the folder is missing, so it may
  // only be called after a download.
  std::string first_copy() {
    for (const auto& e : fs::directory_iterator(dest + "/" + FIRST)) return e.path().string();
    return "";
  }
};
}  // namespace

TEST_F(CliVerify, NamesAChangedByteAMissingFileAndAnExtraOne) {
  ASSERT_EQ(download(image).status, 0);
  // Shows that the untouched folder passes, so the problems found later come from the changes made
  // here. The count of two lines guards against an empty listing passing as one without problems.
  const command_result clean = verify(dest);
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(problems_of(clean.out), std::vector<std::string>{}) << clean.out;
  EXPECT_EQ(lines_of(clean.out).size(), 2u) << clean.out;

  const std::string copy = first_copy();
  std::string bytes = slurp(copy);
  // Flips one bit and leaves the length as it was, so a comparison of sizes alone would miss it.
  bytes[1234] ^= 1;
  std::ofstream(copy, std::ios::binary) << bytes;
  // Finds the other recording's copy by elimination: below Disk00_Part00 lie just the two copies,
  // while the manifest is one level up.
  std::string second;
  for (const auto& e : fs::recursive_directory_iterator(dest + "/Disk00_Part00"))
    if (e.is_regular_file() && e.path().string() != copy) second = e.path().string();
  ASSERT_FALSE(second.empty());
  fs::remove(second);
  std::ofstream(dest + "/Disk00_Part00/planted.dav") << "x";

  const command_result r = verify(dest);
  EXPECT_EQ(r.status, 1);
  const std::string relative_copy = fs::relative(copy, dest).string();
  const std::string relative_second = fs::relative(second, dest).string();
  // The order is part of the check: files of the manifest first, in its order, then those it
  // doesn't know. Paths are given relative to the folder.
  EXPECT_EQ(problems_of(r.out),
            (std::vector<std::string>{"changed\t" + relative_copy, "missing\t" + relative_second,
                                      "not in the manifest\tDisk00_Part00/planted.dav"}))
      << r.out;
  EXPECT_NE(r.err.find(relative_copy + ": changed: SHA-256 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("NOT verified: 1 changed, 1 missing, 1 not in the manifest"), std::string::npos)
      << r.err;

  // Each run is in the folder's history.
  const std::vector<std::string> history = lines_of(slurp(dest + "/reclift-history.csv"));
  // One heading line and one line for each of the two verify runs; the download itself adds none.
  ASSERT_EQ(history.size(), 3u) << slurp(dest + "/reclift-history.csv");
  EXPECT_EQ(history[0], "time,action,result,detail");
  EXPECT_NE(history[1].find(",verify,all match,"), std::string::npos) << history[1];
  EXPECT_NE(history[2].find(",verify,mismatch,"), std::string::npos) << history[2];
}

TEST_F(CliVerify, AMovedFolderVerifiesByPathsBelowIt) {
  ASSERT_EQ(download(image, {"--report"}).status, 0);
  const std::string moved = dir.file("elsewhere/case");
  // rename doesn't create parent folders, so this one has to exist first.
  fs::create_directories(dir.file("elsewhere"));
  fs::rename(dest, moved);
  const command_result r = verify(moved);
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(problems_of(r.out), std::vector<std::string>{}) << r.out;
  // A report made there names the files where they are now.
  ASSERT_EQ(cli(image, {"report", "--dest", moved}).status, 0);
  // Looked at from both sides: the new place must appear in the report and the old one nowhere in
  // it.
  const std::string json = slurp(moved + "/reclift-report.json");
  EXPECT_NE(json.find("\"destination\": \"" + moved + "/" + FIRST), std::string::npos) << json;
  EXPECT_EQ(json.find(dest + "/"), std::string::npos) << "no path of the old place";
}

TEST_F(CliVerify, DrivesAreComparedWithTheReportAndTheirImage) {
  // --hash-evidence puts the drive's SHA-256 in the report. Without it verify has nothing to
  // compare the drive with, as the EWF test below shows.
  ASSERT_EQ(download(image, {"--report", "--hash-evidence"}).status, 0);
  const command_result same = verify(dest, image);
  EXPECT_EQ(same.status, 0) << same.err;
  sha256_hash h;
  const std::string disk = slurp(image);
  h.update(disk.data(), disk.size());
  // Worked out here from the image file itself, so the report's value is checked against an
  // independent one.
  const std::string drive_hash = sha256_hash::hex(h.finish());
  EXPECT_NE(same.out.find("matches\tDisk1 " + image + ": SHA-256 " + drive_hash + " matches the report"),
            std::string::npos)
      << same.out;

  // The same bytes under another name are another drive: its hash still
  // matches the report's of disk 1.
  const std::string changed = dir.file("changed.img");
  std::string bytes = disk;
  // Changes a single byte near the end of the image. The copies in dest are untouched, so the exit
  // status of 1 comes from the drive alone.
  bytes[bytes.size() - 100] ^= 0x55;
  std::ofstream(changed, std::ios::binary) << bytes;
  const command_result differs = verify(dest, changed);
  EXPECT_EQ(differs.status, 1);
  EXPECT_NE(differs.out.find("differs\tDisk1 " + changed + ": SHA-256 "), std::string::npos) << differs.out;
  EXPECT_NE(differs.out.find("differs from the report's " + drive_hash), std::string::npos) << differs.out;
}

TEST_F(CliVerify, TheStoredHashesOfAnEwfImageAreCompared) {
#ifndef RECLIFT_HAVE_LIBEWF
  GTEST_SKIP() << "built without libewf";
#endif
  // ewfacquire is a separate program, so the test is skipped and not failed where it isn't
  // installed.
  if (run_command({"sh", "-c", "command -v ewfacquire"}).status != 0)
    GTEST_SKIP() << "ewfacquire is not installed";
  ASSERT_EQ(run_command({"ewfacquire",
                         "-u",
                         "-q",
                         "-c",
                         "fast",
                         "-d",
                         "sha1",
                         "-C",
                         "2024-117",
                         "-E",
                         "E-7",
                         "-e",
                         "A. Examiner",
                         "-N",
                         "seized 2024-03-20",
                         "-D",
                         "DVR disk",
                         "-t",
                         dir.file("case"),
                         image})
                .status,
            0);
  // ewfacquire adds the .E01 ending to the target name it was given.
  const std::string e01 = dir.file("case.E01");
  ASSERT_EQ(download(e01).status, 0);
  const command_result r = verify(dest, e01);
  md5_hash md5;
  // Hashes the raw image and not the .E01 file, because an EWF file stores the hash of the disk's
  // contents, which it holds compressed and split up among its own headers.
  const std::string disk = slurp(image);
  md5.update(disk.data(), disk.size());
  EXPECT_EQ(r.status, 0) << "no report recorded a hash, but the image's own hashes are compared: " << r.err;
  EXPECT_NE(r.out.find("no SHA-256 in the report to compare with"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MD5 " + md5_hash::hex(md5.finish()) + " matches the image"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("SHA-1 "), std::string::npos) << r.out;

  // The report names what the image's own header says of its acquisition.
  ASSERT_EQ(cli(e01, {"report", "--dest", dest}).status, 0);
  // Python's parser reads the report, so the file must also be valid JSON. The acquisition date
  // changes with every run and is only checked for not being empty.
  const command_result facts = run_command(
      {"python3", "-c",
       "import json,sys\n"
       "a=json.load(open(sys.argv[1]))['drives'][0]['acquisition']\n"
       "print(a['case number'], a['evidence number'], a['examiner'], a['notes'], a['description'], sep='|')\n"
       "print(len(a['acquisition date']) > 0)",
       dest + "/reclift-report.json"});
  ASSERT_EQ(facts.status, 0) << facts.err;
  EXPECT_EQ(facts.out, "2024-117|E-7|A. Examiner|seized 2024-03-20|DVR disk\nTrue\n");
}

TEST_F(CliVerify, ASecondReportKeepsTheFirstAndItsCaseFields) {
  ASSERT_EQ(download(image, {"--report", "--case", "2024-117", "--examiner", "A. Examiner"}).status, 0);
  // The three reports are read now, because the next run moves them to names with .1 and they must
  // come through byte for byte.
  const std::string first_html = slurp(dest + "/reclift-report.html");
  const std::string first_json = slurp(dest + "/reclift-report.json");
  const std::string first_dfxml = slurp(dest + "/reclift-report.dfxml");
  std::string copy = first_copy();
  std::string bytes = slurp(copy);
  // One changed copy gives the second report something to find: its summary must say 1 changed and
  // 1 match, and its exit status is 1.
  bytes[10] ^= 1;
  std::ofstream(copy, std::ios::binary) << bytes;

  // No ZIZO disk among the drives: the evidence is not examined.
  std::ofstream(dir.file("blank.img")) << std::string(1 << 20, '\0');
  // Gives a new examiner but no case, so the expected output below shows both rules: a given field
  // replaces the old one, and one left out is taken from the earlier report.
  const command_result again = cli(dir.file("blank.img"),
                                   {"report", "--dest", dest, "--examiner", "B. Examiner"});
  EXPECT_EQ(again.status, 1) << "a file changed since the copy";
  EXPECT_EQ(slurp(dest + "/reclift-report.1.html"), first_html);
  EXPECT_EQ(slurp(dest + "/reclift-report.1.json"), first_json);
  EXPECT_EQ(slurp(dest + "/reclift-report.1.dfxml"), first_dfxml);
  const command_result facts = run_command(
      {"python3", "-c",
       "import json,sys\n"
       "r=json.load(open(sys.argv[1]))\n"
       "print(r['case']['case']); print(r['case']['examiner']); print(r['evidence_examined'])\n"
       "print(' '.join(e['name'] + '=' + e['sha256'] for e in r['earlier_reports']))\n"
       "print(r['files_now']['summary'])\n"
       "print(' '.join(x['now'] for x in r['recordings']))",
       dest + "/reclift-report.json"});
  ASSERT_EQ(facts.status, 0) << facts.err;
  // One hash object serves all three files in turn, so the test relies on finish() leaving it
  // ready for new data.
  sha256_hash h;
  h.update(first_html.data(), first_html.size());
  const std::string html_hash = sha256_hash::hex(h.finish());
  h.update(first_json.data(), first_json.size());
  const std::string json_hash = sha256_hash::hex(h.finish());
  h.update(first_dfxml.data(), first_dfxml.size());
  const std::string dfxml_hash = sha256_hash::hex(h.finish());
  // The earlier reports are expected in order of file name: dfxml, html, json. The last line
  // follows the recordings, the changed copy of channel 1 first.
  EXPECT_EQ(lines_of(facts.out), (std::vector<std::string>{"2024-117", "B. Examiner", "False",
                                                           "reclift-report.1.dfxml=" + dfxml_hash +
                                                               " reclift-report.1.html=" + html_hash +
                                                               " reclift-report.1.json=" + json_hash,
                                                           "1 changed (1 match)", "changed matches"}))
      << facts.out;
  const std::string page = slurp(dest + "/reclift-report.html");
  EXPECT_NE(page.find("evidence not examined in this run"), std::string::npos);
  EXPECT_NE(page.find(html_hash), std::string::npos);
}
