// reclift-cli recover on images made by zizo-mkimage: the listing of what
// no listing shows, compared whole, and the image left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/sha256.h"
#include "image_maker.h"
#include "manifest_reader.h"
#include "print_capture.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256_of(const std::string& path) {
  const std::string bytes = slurp(path);
  sha256_hash h;
  h.update(bytes.data(), bytes.size());
  return sha256_hash::hex(h.finish());
}

struct made_image {
  temp_dir dir;
  std::string path = dir.file("disk.img");
  made_image(const std::string& recordings, const std::vector<std::string>& options) {
    std::ofstream(dir.file("list.txt")) << recordings;
    std::vector<std::string> argv = {ZIZO_MKIMAGE, "--size", "50331648", "--cluster-sectors", "64"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    argv.push_back(dir.file("list.txt"));
    EXPECT_EQ(run_command(argv).status, 0);
  }
  // Without --read-only: the verb keeps every repair in memory by itself.
  command_result recover(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {RECLIFT_CLI, "--drive", path, "recover"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }
};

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
  EXPECT_EQ(sha256_of(image.path), before);
}

// Standard error stays quiet unless asked: the file system's messages come
// with -v (and go to --log), as with every other verb.
TEST(CliRecover, TheFileSystemsMessagesOnlyWhenAsked) {
  made_image image(CRASH, {"--wrap", "--crash"});
  const command_result quiet = image.recover({"--disk", "1"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  const command_result verbose = run_command(
      {RECLIFT_CLI, "-v", "--drive", image.path, "recover", "--disk", "1"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_NE(verbose.err.find("qv_file_sys_init() end"), std::string::npos) << verbose.err;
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
  if (at == std::string::npos) return {};
  size_t from = at + key.size() + 4;
  if (line[from] == '"') return line.substr(from + 1, line.find('"', from + 1) - from - 1);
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

  std::vector<recording_plan> plans;
  std::string error;
  ASSERT_TRUE(parse_recordings(CRASH, &plans, &error));
  const std::vector<manifest_row> rows = manifest_rows(dest + "/reclift-manifest.csv");
  std::vector<std::string> objects;
  for (size_t at = r.out.find('{'); at != std::string::npos; at = r.out.find('{', at + 1))
    objects.push_back(r.out.substr(at, r.out.find('}', at) - at + 1));
  ASSERT_EQ(objects.size(), 3u);
  ASSERT_EQ(rows.size(), objects.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string path = json_value(objects[i], "path");
    SCOPED_TRACE(path);
    EXPECT_EQ(path.rfind(dest + "/Disk00_Part00/recovered/2024-05-01/", 0), 0u);
    EXPECT_EQ(rows[i].at("destination"), path);
    EXPECT_EQ(rows[i].at("listing"), "recovered");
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

TEST(CliRecover, BadUsageAndMissingDisks) {
  made_image image(RING, {});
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
