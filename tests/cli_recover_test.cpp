// reclift-cli recover on images made by zizo-mkimage: the listing of what
// no listing shows, compared whole, and the image left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "common/le.h"
#include "core/sha256.h"
#include "image_maker.h"
#include "manifest_reader.h"
#include "print_capture.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

// A file that cannot be opened reads as an empty string and raises no error here.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Taken before and after a run to show that the image was not written to.
std::string sha256_of(const std::string& path) {
  const std::string bytes = slurp(path);
  sha256_hash h;
  h.update(bytes.data(), bytes.size());
  return sha256_hash::hex(h.finish());
}

// A fresh image in a folder of its own. path is built from dir, so the order of the two fields
// matters.
struct made_image {
  temp_dir dir;
  std::string path = dir.file("disk.img");
  made_image(const std::string& recordings, const std::vector<std::string>& options) {
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before zizo-mkimage reads it.
    std::ofstream(dir.file("list.txt")) << recordings;
    // 50331648 bytes is 48 MiB, and 64 sectors of 512 bytes make clusters of 32 KiB. The cluster
    // numbers the tests below expect, such as 0x72, rest on these two values and on the list.
    std::vector<std::string> argv = {ZIZO_MKIMAGE, "--size", "50331648", "--cluster-sectors", "64"};
    // Options come before the two paths, the image first and then the list.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    argv.push_back(dir.file("list.txt"));
    // An ASSERT cannot be used in a constructor, so a failed build of the image is recorded and
    // the test goes on.
    EXPECT_EQ(run_command(argv).status, 0);
  }
  // Without --read-only: the verb keeps every repair in memory by itself.
  command_result recover(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {RECLIFT_CLI, "--drive", path, "recover"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }
};

// Each line gives channel, type letter, format, start, length in seconds and size in bytes. These
// 13 MB fit the image easily; with --wrap there is something for recover to list, without it there
// is nothing, which the last test of the file relies on.
const char RING[] =
    "1 R dav 2024-02-01T10:00:00 3600 9000000\n"
    "2 H dav 2024-02-01T10:30:00 1800 4000000\n";

const char CRASH[] =
    "1 R dav 2024-05-01T08:00:00 3600 28000000\n"
    "2 R dav 2024-05-01T09:00:00 600 3000000\n"
    "3 A dav 2024-05-01T09:10:00 600 3000000\n"
    "4 M dav 2024-05-01T09:20:00 600 3000000\n"
    "1 R dav 2024-05-01T09:30:00 600 3000000\n"
    "2 R dav 2024-05-01T09:40:00 7200 42000000\n";

TEST(CliRecover, ListsWhatTheRingStillHolds) {
  made_image image(RING, {"--wrap"});
  const std::string before = sha256_of(image.path);
  const command_result text = image.recover({"--disk", "1"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, read_expected("cli_recover_ring.txt"));
  const command_result json = image.recover({"--disk", "1", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, read_expected("cli_recover_ring.json"));
  // Checked after both runs, so it covers the text and the JSON listing.
  EXPECT_EQ(sha256_of(image.path), before);
}

// Standard error stays quiet unless asked: the file system's messages come
// with -v (and go to --log), as with every other verb.
TEST(CliRecover, TheFileSystemsMessagesOnlyWhenAsked) {
  made_image image(CRASH, {"--wrap", "--crash"});
  const command_result quiet = image.recover({"--disk", "1"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  // Built by hand because -v stands before the verb, while recover() puts its arguments after it.
  const command_result verbose = run_command(
      {RECLIFT_CLI, "-v", "--drive", image.path, "recover", "--disk", "1"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_NE(verbose.err.find("qv_file_sys_init() end"), std::string::npos) << verbose.err;
  // Asking for messages must not change the listing on standard output.
  EXPECT_EQ(verbose.out, quiet.out);
}

TEST(CliRecover, ACrashRepairedAtMountLeavesTheImageAsItWas) {
  made_image image(CRASH, {"--wrap", "--crash"});
  const std::string before = sha256_of(image.path);
  const command_result text = image.recover({"--disk", "1"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, read_expected("cli_recover_crash.txt"));
  EXPECT_EQ(sha256_of(image.path), before);
}

// The JSON value of key in one object line of the listing.
std::string json_value(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\": ");
  // A missing key gives an empty string, which then fails the comparison at the caller.
  if (at == std::string::npos) return {};
  // The 4 covers the two quotes, the colon and the space: for "bytes": the value starts 5 + 4 = 9
  // characters after the opening quote.
  size_t from = at + key.size() + 4;
  // Stops at the next quote, so it expects string values without escaped quotes.
  if (line[from] == '"') return line.substr(from + 1, line.find('"', from + 1) - from - 1);
  // Expects a list of lists and returns it with its brackets: it ends at the first "]]", since the
  // commas inside rule out the cut used for numbers below.
  if (line[from] == '[') return line.substr(from, line.find("]]", from) + 2 - from);
  return line.substr(from, line.find_first_of(",}", from) - from);
}

TEST(CliRecover, DestCopiesIntoRecoveredFoldersWithTheManifest) {
  made_image image(CRASH, {"--wrap", "--crash"});
  const std::string before = sha256_of(image.path);
  const std::string dest = image.dir.file("out");
  const command_result r = image.recover({"--disk", "1", "--json", "--dest", dest});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Download Completely!"), std::string::npos);
  EXPECT_EQ(sha256_of(image.path), before);

  // The same list the image was made from is parsed again here, to work out the bytes each
  // recording should hold.
  std::vector<recording_plan> plans;
  std::string error;
  ASSERT_TRUE(parse_recordings(CRASH, &plans, &error));
  const std::vector<manifest_row> rows = manifest_rows(dest + "/reclift-manifest.csv");
  std::vector<std::string> objects;
  // Cuts from each opening brace to the next closing one. That works as long as the objects are
  // flat and no string in them holds a brace.
  for (size_t at = r.out.find('{'); at != std::string::npos; at = r.out.find('{', at + 1))
    objects.push_back(r.out.substr(at, r.out.find('}', at) - at + 1));
  ASSERT_EQ(objects.size(), 3u);
  // Rows and objects are then paired by index, so the manifest has to keep the order of the
  // listing.
  ASSERT_EQ(rows.size(), objects.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string path = json_value(objects[i], "path");
    SCOPED_TRACE(path);
    // rfind with position 0 looks at the start alone, so this is a test for the prefix.
    EXPECT_EQ(path.rfind(dest + "/Disk00_Part00/recovered/2024-05-01/", 0), 0u);
    EXPECT_EQ(rows[i].at("destination"), path);
    EXPECT_EQ(rows[i].at("listing"), "recovered");
    // Compared as text, so the manifest has to write the cluster ranges just as the JSON does.
    EXPECT_EQ(rows[i].at("clusters"), json_value(objects[i], "clusters"));
    EXPECT_EQ(rows[i].at("status"), "ok");
    EXPECT_EQ(rows[i].at("sha256"), sha256_of(path));
    const std::string bytes = slurp(path);
    EXPECT_EQ(std::to_string(bytes.size()), json_value(objects[i], "bytes"));
    EXPECT_EQ(rows[i].at("bytes"), json_value(objects[i], "bytes"));
    // The whole ones are lines 5 and 6 of the list, from their first byte.
    if (json_value(objects[i], "completeness") != "whole") continue;
    const recording_plan& plan = plans[json_value(objects[i], "channel") == "1" ? 4 : 5];
    const size_t n = std::min<size_t>(bytes.size(), plan.line == 5 ? plan.bytes : 4194304);
    std::vector<uint8_t> want(n);
    recording_bytes(plan, 0, want.data(), n);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const uint8_t*>(bytes.data())));
  }
}

// ---- Recordings that damage hides from every listing ----

const char PLAIN[] =
    "1 R dav 2024-03-14T08:00:00 600 5000000\n"
    "2 R dav 2024-03-14T08:05:00 600 3000000\n"
    "3 R dav 2024-03-14T08:20:00 600 3000000\n"
    "2 R dav 2024-03-14T08:40:00 300 1000000\n";

// The "@..." of a recording's name: its first cluster.
std::string cluster_mark(const std::string& name) {
  // Adding 1 steps over the bracket, so a name with [@72] in it gives "@72".
  const size_t at = name.find("[@") + 1;
  return name.substr(at, name.find(']', at) - at);
}

struct listed_file {
  std::string path;  // as reclift-cli cat takes it
  std::string name;
  uint64_t bytes = 0;
};

// Every recording the listing of the image shows, by its first cluster
// (the "@..." of its name).
std::map<std::string, listed_file> listing_of(const std::string& image) {
  // The key is the first cluster because it survives a damaged time, whereas the start in the name
  // does not.
  std::map<std::string, listed_file> out;
  const command_result days = run_command({RECLIFT_CLI, "--drive", image, "ls", "/mnt/idea0/*"});
  std::istringstream day_lines(days.out);
  for (std::string day; std::getline(day_lines, day);) {
    // Goes up to 3 because PLAIN uses channels 1 to 3; a list with a fourth channel would need a
    // higher limit.
    for (int channel = 1; channel <= 3; ++channel) {
      char folder[64];
      // Ends in a slash, so that adding "*" gives the pattern and adding a name gives the path for
      // cat.
      std::snprintf(folder, sizeof folder, "/mnt/idea0/%s/%03d/", day.c_str(), channel);
      const command_result files = run_command(
          {RECLIFT_CLI, "--drive", image, "ls", folder + std::string("*")});
      std::istringstream lines(files.out);
      for (std::string line; std::getline(lines, line);) {
        listed_file f;
        f.name = line.substr(0, line.find('\t'));
        f.path = folder + f.name;
        f.bytes = std::stoull(line.substr(line.find('\t') + 1));
        out[cluster_mark(f.name)] = f;
      }
    }
  }
  return out;
}

void patch_image(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  // Opened for reading and writing because output mode alone would empty the file. The bytes are
  // overwritten in place, so the image keeps its size.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where the directory item of a cluster of the image's first partition lies.
uint64_t dir_item_offset(const std::string& image, uint32_t clus) {
  // The header is the 512 bytes at sector 34, and its field at byte 68 gives the sector where the
  // directory starts.
  const std::string header = slurp(image).substr(34 * 512, 512);
  const uint32_t dir_off = get_u32(reinterpret_cast<const uint8_t*>(header.data()), 68);
  // Items are 32 bytes long, 16 to a sector. Cluster 0x72 is 114, so its item lies 7 sectors and 2
  // * 32 = 64 bytes into the directory. The sum is made in 64 bits so that the product with 512
  // cannot overflow.
  return (uint64_t{dir_off} + clus / 16) * 512 + (clus % 16) * 32;
}

// The damage is the only thing wrong with the disk, so what recover brings
// back must be exactly what the intact disk lists: its name (but for the
// damaged time), its times, and every byte.
TEST(CliRecover, RecordingsHiddenByADamagedTimeComeBackWhole) {
  made_image intact(PLAIN, {});
  const std::map<std::string, listed_file> listed = listing_of(intact.path);
  ASSERT_EQ(listed.size(), 4u);
  const uint64_t line2_start = dir_item_offset(intact.path, 0x72) + 4;
  // The year counts from 2000 in the top 6 bits, followed by month, day and hour; the 12 bits left
  // at zero are the minutes and seconds. The bytes are written lowest first in the case below.
  const uint32_t next_day = (24u << 26) | (3u << 22) | (15u << 17) | (9u << 12);  // 2024-03-15 09:00:00
  const struct {
    const char* what;
    uint64_t offset;
    std::vector<uint8_t> bytes;
    std::vector<std::string> hidden;  // first clusters no listing shows any more
    const char* reason;
  } cases[] = {
      {"the start and end of time section 1 in the partition header",
       34 * 512 + 16,
       std::vector<uint8_t>(8, 0xFF),
       {"@1e", "@72", "@123", "@187"},
       "section-damaged"},
      // Channel 2's listing stops at it, so its recording of 08:40 is hidden too.
      {"line 2's start time moved to the next day",
       line2_start,
       {uint8_t(next_day), uint8_t(next_day >> 8), uint8_t(next_day >> 16), uint8_t(next_day >> 24)},
       {"@72", "@187"},
       "out-of-time-order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const std::string image = dir.file("damaged.img");
    // The damage goes into a copy, as the intact image is still needed to read the original bytes
    // and to start the next case.
    std::filesystem::copy_file(intact.path, image);
    patch_image(image, c.offset, c.bytes);
    // Taken before listing_of runs, so the check further down covers the listing as well as
    // recover.
    const std::string before = sha256_of(image);
    const std::map<std::string, listed_file> still = listing_of(image);
    // Leaves 4 - 4 = 0 recordings for the damaged section and 4 - 2 = 2 for the moved start time.
    EXPECT_EQ(still.size(), listed.size() - c.hidden.size());

    const std::string dest = dir.file("out");
    const command_result r = run_command(
        {RECLIFT_CLI, "--drive", image, "recover", "--disk", "1", "--json", "--dest", dest});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sha256_of(image), before);
    std::vector<std::string> objects;
    for (size_t at = r.out.find('{'); at != std::string::npos; at = r.out.find('{', at + 1))
      objects.push_back(r.out.substr(at, r.out.find('}', at) - at + 1));
    ASSERT_EQ(objects.size(), c.hidden.size()) << r.out;
    std::set<std::string> seen;
    for (const std::string& object : objects) {
      const std::string name = json_value(object, "name");
      const std::string at = cluster_mark(name);
      SCOPED_TRACE(name);
      EXPECT_NE(std::find(c.hidden.begin(), c.hidden.end(), at), c.hidden.end());
      EXPECT_EQ(still.count(at), 0u);  // nothing listed comes back as recovered
      // With the count equal to c.hidden.size() and each mark both expected and new, the recovered
      // set is exactly the hidden one.
      EXPECT_TRUE(seen.insert(at).second);
      const listed_file& was = listed.at(at);
      EXPECT_EQ(json_value(object, "completeness"), "whole");
      EXPECT_EQ(json_value(object, "reason"), c.reason);
      EXPECT_EQ(json_value(object, "bytes"), std::to_string(was.bytes));
      // The name keeps the end and the rest; the start is the item's own.
      EXPECT_EQ(name.substr(8), was.name.substr(8, was.name.size() - 12) + "[whole].dav");
      const command_result original = run_command({RECLIFT_CLI, "--drive", intact.path, "cat", was.path});
      ASSERT_EQ(original.status, 0);
      // The copy made from the damaged image is held against what cat reads from the intact one.
      EXPECT_EQ(slurp(json_value(object, "path")), original.out);
    }
  }
}

// The search names the damage in one line instead of passing the disk off
// as one without recordings; the output of an intact disk stays as it was.
TEST(CliRecover, TheSearchNamesADamagedTimeSection) {
  made_image intact(PLAIN, {});
  const std::vector<std::string> search = {"search",
                                           "--disk",
                                           "1",
                                           "--channel",
                                           "all",
                                           "--type",
                                           "T",
                                           "--from",
                                           "2024-03-14 00:00:00",
                                           "--to",
                                           "2024-03-15 00:00:00"};
  auto run_search = [&](const std::string& image, const std::string& verb) {
    std::vector<std::string> argv = {RECLIFT_CLI, "--drive", image};
    argv.insert(argv.end(), search.begin(), search.end());
    // Index 3 is the place after the program, --drive and the image, where search has put its own
    // first word. That first word therefore has to stay the verb.
    argv[3] = verb;
    // download takes the same options but also needs a folder to write to.
    if (verb == "download") argv.insert(argv.end(), {"--dest", image + ".out"});
    return run_command(argv);
  };
  const command_result clean = run_search(intact.path, "search");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
  temp_dir dir;
  const std::string image = dir.file("damaged.img");
  std::filesystem::copy_file(intact.path, image);
  // The same 8 bytes as in the first case of the test above: the start and end of time section 1.
  patch_image(image, 34 * 512 + 16, std::vector<uint8_t>(8, 0xFF));
  // Cluster 30 is 0x1e, where the first recording of PLAIN starts. The text is compared exactly,
  // so the ranges depend on the image size and cluster size in made_image.
  const std::string damage =
      "reclift-cli: Disk1 partition 0: damaged: time section 1 (clusters 30 to 429) starts at 0xffffffff, "
      "which is no date; the search cannot reach its recordings (recover --disk 1 lists them)\n";
  for (const char* verb : {"search", "download"}) {
    SCOPED_TRACE(verb);
    const command_result r = run_search(image, verb);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Equality, not a search: the damage is named once, and nothing else may appear besides the
    // usual closing line.
    EXPECT_EQ(r.err, damage + "No record.\n");
  }
}

TEST(CliRecover, BadUsageAndMissingDisks) {
  // Made without --wrap, so that the last check has a disk with nothing left over.
  made_image image(RING, {});
  // Status 2 stands for a command line that is wrong in itself, status 1 for a correct one that
  // asks for a disk the image does not have.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 2, "--disk is required"},
      {{"--disk", "0"}, 2, "--disk takes a number from 1"},
      {{"--disk", "1", "--bogus"}, 2, "unknown option '--bogus'"},
      {{"--disk", "1", "--dest"}, 2, "--dest needs a folder"},
      {{"--disk", "2"}, 1, "no disk 2"},
  };
  for (const auto& c : cases) {
    const command_result r = image.recover(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Nothing unlisted on a disk that never wrapped: an empty list.
  const command_result none = image.recover({"--disk", "1", "--json"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "[]\n");
}

}  // namespace
