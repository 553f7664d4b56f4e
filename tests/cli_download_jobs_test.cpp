// Downloads with several writing and hashing threads against one: the same
// files and the same manifest, byte for byte, on many small recordings,
// channels recorded at once and a suspect recording; an interrupt in the
// middle leaves no final name for a cut copy; bad --jobs values are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/sha256.h"
#include "made_image.h"
#include "manifest_reader.h"
#include "run_command.h"
#include "temp_dir.h"

// POSIX leaves it to the program to declare this. posix_spawn gets it below so that the child runs
// with the test's own environment.
extern char** environ;

namespace {
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard error without the progress line (its rate varies).
std::string messages(const std::string& err) {
  std::string out;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    // Keeps the newline with its line. A last line without one runs to the end of the text, so at
    // still moves forward and the loop ends.
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(at, end - at);
    if (line.find(" bytes (") == std::string::npos) out += line;
    at = end;
  }
  return out;
}

std::vector<std::string> download_args(const made_image& m, const std::string& dest) {
  return {RECLIFT_CLI,
          "--read-only",
          "--drive",
          m.path,
          "download",
          "--disk",
          "1",
          "--channel",
          "all",
          "--from",
          "2024-03-14 00:00:00",
          "--to",
          "2024-03-14 23:59:59",
          "--dest",
          dest};
}

// The jobs value is passed as text, so that the refusal test can also hand over words, signs and
// an empty string.
command_result download(const made_image& m, const std::string& dest, const std::string& jobs) {
  std::vector<std::string> argv = download_args(m, dest);
  argv.insert(argv.end(), {"--jobs", jobs});
  return run_command(argv);
}

// Every file below dest but the manifests, with its bytes.
std::map<std::string, std::string> files_below(const std::string& dest) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dest)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.rfind("reclift-manifest", 0) != 0)
      out[e.path().string()] = slurp(e.path());
  }
  return out;
}

// The stream bytes the image maker wrote for the recording at source.
std::string expected_bytes(const made_image& m, const std::string& source) {
  for (const written_piece& p : m.report.pieces) {
    if (p.path != source) continue;
    // The image maker's report gives the piece's length, its offset in the recording and the line
    // of the list it came from. Lines count from 1, hence the - 1. The bytes are generated again
    // from these, not read back from the image.
    std::string bytes(p.bytes, '\0');
    recording_bytes(m.list.at(static_cast<size_t>(p.line - 1)), p.offset,
                    reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
  }
  // A text and not an empty string: an empty one would count as the beginning of any file, and the
  // prefix comparison would pass for an unknown source.
  return "no such recording";
}

std::string hex_sha256(const std::string& bytes) {
  sha256_hash h;
  h.update(bytes.data(), bytes.size());
  return sha256_hash::hex(h.finish());
}

image_options image_of(uint64_t size, bool sparse = false, uint32_t cluster_sectors = 64) {
  image_options o;
  o.size_bytes = size;
  o.cluster_sectors = cluster_sectors;
  o.sparse = sparse;
  return o;
}
}  // namespace

// The run with one job sets the standard. Runs with 8 and 16 jobs into the same folder must then
// give equal files, messages and manifest, and the last part checks the files against the bytes
// the image was made from.
TEST(CliDownloadJobs, ManyJobsGiveTheFilesAndTheManifestOfOne) {
  // Four channels recording at once (clusters interleaved), five times a
  // day each, of sizes from a few sectors to several blocks.
  std::string list;
  // Twenty recordings from 01:00 to 05:00. The size grows by 157000 bytes from one to the next,
  // and channel 2 gets 3 MiB more. The first has 158500 bytes, and channel 2 in the same hour has
  // 3461228.
  for (int slot = 0; slot < 5; ++slot)
    for (int ch = 1; ch <= 4; ++ch)
      list += std::to_string(ch) + " R dav 2024-03-14T0" + std::to_string(slot + 1) + ":00:00 600 " +
              std::to_string(1500 + (slot * 4 + ch) * 157000 + (ch == 2 ? 3 * (1 << 20) : 0)) + "\n";
  made_image m;
  std::string error;
  ASSERT_TRUE(m.make(list, image_of(96ull << 20), &error)) << error;
  // One recording claims more sectors than its clusters hold: suspect.
  const written_piece& bent = m.report.pieces.at(6);
  // The directory entry is read, changed in one field and put back, so the recording still has its
  // proper place and times. 0xFFFF is 65535, far more than the 64 sectors in a cluster of this
  // image.
  dir_item_t item = m.item(0, bent.first_cluster);
  item.end_length = 0xFFFF;
  m.put_item(0, bent.first_cluster, item);

  temp_dir dir;
  const std::string dest = dir.file("out");
  const command_result one = download(m, dest, "1");
  ASSERT_EQ(one.status, 1) << one.err;  // the suspect one makes it "IO Error!"
  // Taken before the next run, which writes the same file names again.
  const std::map<std::string, std::string> first = files_below(dest);
  // 8 threads read the image, which is in memory, with two readers; 16
  // with four.
  for (const char* jobs : {"8", "16"}) {
    SCOPED_TRACE(jobs);
    const command_result many = download(m, dest, jobs);
    ASSERT_EQ(many.status, 1) << many.err;
    EXPECT_EQ(messages(many.err), messages(one.err));
    EXPECT_EQ(files_below(dest), first);
    const std::string manifest = slurp(dest + "/reclift-manifest.csv");
    // The manifests can match byte for byte only if nothing that differs between runs, such as the
    // number of jobs, gets into them. The earlier manifest must be kept under a numbered name.
    EXPECT_EQ(manifest, slurp(dest + "/reclift-manifest.1.csv")) << "the one-job run's, kept";
  }

  const auto rows = manifest_rows(dest + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), m.report.pieces.size());
  int suspect = 0;
  for (const manifest_row& row : rows) {
    SCOPED_TRACE(row.at("source"));
    const std::string bytes = slurp(row.at("destination"));
    EXPECT_EQ(row.at("bytes"), std::to_string(bytes.size()));
    EXPECT_EQ(row.at("sha256"), hex_sha256(bytes));
    // Its size and hash were checked above like the others. The contents are not compared with the
    // maker's bytes, because its length comes from the altered entry.
    if (row.at("status") == "suspect") {
      ++suspect;
      EXPECT_EQ(row.at("source"), bent.path);
      continue;
    }
    EXPECT_EQ(row.at("status"), "ok");
    // A stream holds whole sectors: what the recorder wrote, then the rest
    // of its last sectors.
    const std::string want = expected_bytes(m, row.at("source"));
    EXPECT_GE(bytes.size(), want.size());
    // The file may be longer than the source data, so just its beginning is compared. A file that
    // is too short makes compare() return a value other than 0.
    EXPECT_TRUE(bytes.compare(0, want.size(), want) == 0);
  }
  EXPECT_EQ(suspect, 1);
}

// The download is spawned by hand because its process number is needed while it runs: run_command
// gives back a finished result. After the signal, each manifest row is checked against the files
// left in the folder and against a complete second download.
TEST(CliDownloadJobs, AnInterruptLeavesNoFinalNameForACutCopy) {
  // Three channels of 200 MiB recorded at once: all three under way.
  made_image m;
  std::string error;
  ASSERT_TRUE(
      m.make("1 R dav 2024-03-14T08:00:00 3600 209715200\n"
             "2 R dav 2024-03-14T08:00:00 3600 209715200\n"
             "3 R dav 2024-03-14T08:00:00 3600 209715200\n",
             image_of(1ull << 30, true, 2048), &error))
      << error;
  temp_dir dir;
  const std::string dest = dir.file("out");
  std::vector<std::string> args = download_args(m, dest);
  std::vector<char*> argv;
  // The pointers lead into the strings in args, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as posix_spawn requires.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string err = dir.file("stderr.txt");
  // Standard error goes to a file, so the child cannot block on a full pipe, and the text is at
  // hand for the failure messages.
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, RECLIFT_CLI, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool begun = false;
  // Waits until a .part file has bytes in it, so the signal arrives during a copy. The folder may
  // not exist at first: with an error code the iterator is then empty instead of throwing. After
  // 60 seconds the wait is given up.
  while (!begun && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dest, ec))
      if (e.path().extension() == ".part" && e.file_size(ec) > 0) begun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Sent even when no copy was seen, so that waitpid returns. The check of begun comes after it
  // and leaves no child behind when it fails.
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(begun) << slurp(err);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 + 2, the number of SIGINT. The process has to exit by itself with this value, since
  // death by the signal would fail the check before.
  EXPECT_EQ(WEXITSTATUS(status), 130) << slurp(err);

  // The whole copies, for the cut ones to be held against.
  const std::string whole = dir.file("whole");
  ASSERT_EQ(download(m, whole, "1").status, 0);
  const auto whole_of = [&](const std::string& written) {
    // Swaps the folder and drops the ending: dest/x.part becomes whole/x. For a finished copy
    // rfind gives npos, and the length is then still larger than what is left, so substr takes the
    // rest of the name.
    return slurp(whole + written.substr(dest.size(), written.rfind(".part") - dest.size()));
  };
  const auto rows = manifest_rows(dest + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 3u);
  int cut = 0;
  for (const manifest_row& row : rows) {
    SCOPED_TRACE(row.at("source"));
    const std::string written = row.at("destination");
    // Timing decides how far each copy got, so a row may be finished, cut or never begun. Each
    // outcome has its own check.
    if (row.at("status") == "ok") {
      EXPECT_TRUE(slurp(written) == whole_of(written));
      continue;
    }
    EXPECT_EQ(row.at("status"), "cancelled");
    if (written.size() < 5 || written.substr(written.size() - 5) != ".part") {
      EXPECT_FALSE(fs::exists(written)) << "a copy never begun has no file";
      continue;
    }
    ++cut;
    EXPECT_FALSE(fs::exists(written.substr(0, written.size() - 5))) << "a cut copy has no final name";
    const std::string bytes = slurp(written);
    EXPECT_EQ(row.at("bytes"), std::to_string(bytes.size()));
    EXPECT_EQ(row.at("sha256"), hex_sha256(bytes)) << "hash of the bytes written";
    EXPECT_LT(bytes.size(), 209715200u);
    // What was written must be an unbroken beginning of the whole copy, with no gap left by blocks
    // that were written out of order.
    EXPECT_TRUE(bytes == whole_of(written).substr(0, bytes.size()));
  }
  // Without a cut copy the checks above would have tested nothing about one.
  EXPECT_GE(cut, 1);
}

TEST(CliDownloadJobs, BadJobCountsAreRefused) {
  made_image m;
  std::string error;
  ASSERT_TRUE(m.make("1 R dav 2024-03-14T08:00:00 600 100000\n", image_of(64ull << 20), &error)) << error;
  temp_dir dir;
  // 0 and 257 lie just outside the range, and the last value does not fit in 32 bits. The empty
  // string is a value that was given, unlike the missing one tried after the loop.
  for (const char* bad : {"0", "257", "x", "", "-1", "1.5", "99999999999"}) {
    SCOPED_TRACE(bad);
    const command_result r = download(m, dir.file("out"), bad);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--jobs takes a number from 1 to 256"), std::string::npos) << r.err;
  }
  std::vector<std::string> missing = download_args(m, dir.file("out"));
  missing.push_back("--jobs");
  EXPECT_EQ(run_command(missing).status, 2);
  // Has to come before the last download, which creates this folder.
  EXPECT_FALSE(fs::exists(dir.file("out"))) << "nothing is copied after a usage error";
  const command_result recover = run_command(
      {RECLIFT_CLI, "--read-only", "--drive", m.path, "recover", "--disk", "1", "--jobs", "2"});
  EXPECT_EQ(recover.status, 2);
  EXPECT_NE(recover.err.find("--jobs belongs to --dest"), std::string::npos) << recover.err;
  // One recording with 256 jobs: far more threads allowed than there are files must still end with
  // status 0.
  EXPECT_EQ(download(m, dir.file("out"), "256").status, 0) << "the largest count is taken";
}
