// Imaging a disk: the ddrescue map (runs, text, parsing), the order of the
// passes over an image made by zizo-mkimage, and `reclift-cli image`: a
// byte-exact image whose hashes match md5sum, sha1sum and sha256sum, a map
// ddrescuelog reads, and runs killed at random moments that resume to the
// same image and hashes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/disk_refresh.h"
#include "core/image_plan.h"
#include "core/rescue_map.h"
#include "core/search_request.h"
#include "drive_env.h"
#include "kill_loop.h"
#include "run_command.h"
#include "skip_reason.h"
#include "temp_dir.h"

namespace {
// A missing file reads as an empty string, so the tests check the exit status of a run before they
// compare its files.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the digest from a line of md5sum and the like, which print it before the file name. Text
// without a space is returned whole.
std::string first_word(const std::string& text) { return text.substr(0, text.find(' ')); }

TEST(RescueMap, RunsSplitAndJoin) {
  rescue_map map(10000);
  map.set(1000, 500, rescue_status::finished);
  map.set(1500, 500, rescue_status::finished);  // joins the run before
  // Leaves five runs: untried to 1000, finished to 1200, bad to 1300, finished to 2000 and untried
  // to 10000. Finished bytes are 1000 - 100 = 900, and untried ones 1000 + 8000 = 9000.
  map.set(1200, 100, rescue_status::bad);       // splits it
  EXPECT_EQ(map.at(999), rescue_status::untried);
  EXPECT_EQ(map.at(1000), rescue_status::finished);
  EXPECT_EQ(map.at(1250), rescue_status::bad);
  EXPECT_EQ(map.run_end(1000), 1200u);
  EXPECT_EQ(map.run_end(1300), 2000u);
  EXPECT_EQ(map.bytes_with(rescue_status::finished), 900u);
  EXPECT_EQ(map.bytes_with(rescue_status::untried), 9000u);
  // Bad bytes count as not finished, so the three open runs start at 0, 1200 and 2000.
  const std::vector<byte_run> open = map.not_finished(0, 10000);
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[1].pos, 1200u);
  EXPECT_EQ(open[1].size, 100u);
  // 9000 + 5000 would end at 14000; the map keeps its size and the run ends at 10000.
  map.set(9000, 5000, rescue_status::finished);  // clipped to the map
  EXPECT_EQ(map.size(), 10000u);
  EXPECT_EQ(map.run_end(9000), 10000u);
  // Setting the whole range replaces the bad run as well, and all pieces join into one.
  map.set(0, 10000, rescue_status::finished);
  EXPECT_EQ(map.with_status(0, 10000, rescue_status::finished).size(), 1u);
}

TEST(RescueMap, TextReadsBackAndBadTextIsRefused) {
  rescue_map map(1 << 20);
  // The later range is set first, so the order of the calls must not matter for the order of the
  // runs in the text.
  map.set(4096, 512, rescue_status::bad);
  map.set(0, 4096, rescue_status::finished);
  const std::string text = map.text("reclift-cli image --disk 1 --to x", 4608, 2);
  rescue_map back;
  std::string error;
  // Parsing starts from an empty map, so the size has to come from the runs in the text.
  ASSERT_TRUE(rescue_map::parse(text, &back, &error)) << error << text;
  EXPECT_EQ(back.size(), map.size());
  // The command, position and pass are not part of the map. Given the same three again, the text
  // must match byte for byte.
  EXPECT_EQ(back.text("reclift-cli image --disk 1 --to x", 4608, 2), text);
  // Each text is refused for one reason. In the gap case the first run ends at 0x200 and the next
  // starts at 0x400, which leaves 512 bytes without a status.
  const struct {
    const char* what;
    const char* text;
  } bad[] = {
      {"no status line", "# only comments\n"},
      {"a gap between runs", "0x0 ? 1\n0x0 0x200 +\n0x400 0x200 -\n"},
      {"an unknown status", "0x0 ? 1\n0x0 0x200 x\n"},
      {"a run of no bytes", "0x0 ? 1\n0x0 0x0 +\n"},
      {"a number past 64 bits", "0x0 ? 1\n0x0 0x1FFFFFFFFFFFFFFFF +\n"},
  };
  for (const auto& c : bad) EXPECT_FALSE(rescue_map::parse(c.text, &back, &error)) << c.what;
}

#ifdef ZIZO_MKIMAGE
struct image_disk {
  temp_dir dir;
  std::string image = dir.file("src.img");
  // The default of 67108864 bytes is 64 MiB. The list gives channel 1 two recordings and channel 2
  // one in between, so a search for channel 2 finds exactly one, and it is not the newest.
  explicit image_disk(uint64_t bytes = 67108864) {
    std::ofstream(dir.file("list.txt")) << "1 R dav 2024-03-14T08:00:00 600 3000000\n"
                                           "2 A dav 2024-03-14T09:00:00 300 1500000\n"
                                           "1 R dav 2024-03-14T10:00:00 600 3000000\n";
    if (run_command({ZIZO_MKIMAGE, "--size", std::to_string(bytes), "--cluster-sectors", "64", image,
                     dir.file("list.txt")})
            .status != 0)
      throw std::runtime_error("zizo-mkimage failed");
  }
  // Returns the command line instead of running it, because the kill test has to start the same
  // command many times. It is also what the tests extend with their own options.
  std::vector<std::string> cli(std::vector<std::string> args) const {
    std::vector<std::string> argv = {RECLIFT_CLI, "--drive", image};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

TEST(ImagePlan, SystemAreasFirstThenTheAskedRecordingsThenNewestFirst) {
  const image_disk disk;
  drive_env drives({disk.image}, true);
  refresh_disks();
  const std::vector<recording_entry> all = every_recording(0);
  ASSERT_EQ(all.size(), 3u);
  const recording_entry* channel2 = nullptr;
  const recording_entry* newest = nullptr;
  for (const recording_entry& e : all) {
    // Channels count from 0 in recording_entry and from 1 in the list and on the command line, so
    // 1 here is channel 2.
    if (e.channel == 1) channel2 = &e;
    // The recording that starts at 10:00 is the last of the three in the list.
    if (e.start_hour == 10) newest = &e;
  }
  ASSERT_TRUE(channel2 && newest);
  const uint64_t bytes = 67108864;
  const image_plan plan = plan_disk_image(0, bytes, {*channel2}, all);
  // Pass 1 holds the partition table (sector 30); no pass holds a byte twice
  // and together they hold the disk.
  ASSERT_FALSE(plan.passes[0].empty());
  EXPECT_EQ(plan.passes[0][0].pos, 0u);
  // A run from byte 0 that is longer than 15360 bytes reaches into sector 30.
  EXPECT_GT(plan.passes[0][0].size, 30u * 512);
  // Used as a record of what has been planned: each run must find none of its bytes marked before
  // it marks them. With no overlap, a total equal to the disk size means that nothing was left
  // out.
  rescue_map seen(bytes);
  uint64_t total = 0;
  for (const auto& pass : plan.passes)
    for (const byte_run& r : pass) {
      EXPECT_TRUE(seen.with_status(r.pos, r.size, rescue_status::finished).empty())
          << "bytes at " << r.pos << " planned twice";
      seen.set(r.pos, r.size, rescue_status::finished);
      total += r.size;
    }
  EXPECT_EQ(total, bytes);
  // Pass 2 is the channel 2 recording's stream; pass 3 starts with the newest.
  std::vector<byte_run> asked = recording_byte_runs(*channel2);
  ASSERT_FALSE(asked.empty());
  ASSERT_FALSE(plan.passes[1].empty());
  EXPECT_EQ(plan.passes[1].front().pos, asked.front().pos);
  ASSERT_FALSE(plan.passes[2].empty());
  // The newest recording is not the one asked for, so pass 2 has not taken it and it must open
  // pass 3.
  EXPECT_EQ(plan.passes[2].front().pos, recording_byte_runs(*newest).front().pos);
}

TEST(CliImage, AByteExactImageWithTheHashesOfTheCoreutilsAndAMapDdrescuelogReads) {
  const image_disk disk;
  const std::string source = slurp(disk.image);
  const std::string out = disk.dir.file("out.img");
  // --write does not make image write to the disk it reads.
  const command_result r = run_command(
      disk.cli({"--write", "image", "--disk", "1", "--to", out, "--first", "--channel", "2", "--from",
                "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(disk.image), source);
  EXPECT_EQ(slurp(out), source);
  const std::string hashes = slurp(out + ".hashes");
  // The CLI prints the same text that it stores beside the image.
  EXPECT_EQ(r.out, hashes);
  for (const char* tool : {"md5sum", "sha1sum", "sha256sum"}) {
    const command_result sum = run_command({tool, disk.image});
    ASSERT_EQ(sum.status, 0);
    // Builds " digest" with a line end after it, so the digest must be the last word of a line in
    // the hashes file and cannot match as part of a longer one.
    std::string line = first_word(sum.out);
    line.insert(0, 1, ' ');
    line += '\n';
    EXPECT_NE(hashes.find(line), std::string::npos) << tool << "\n" << hashes;
  }
  EXPECT_NE(hashes.find("unreadable none\n"), std::string::npos);
  rescue_map map;
  std::string error;
  ASSERT_TRUE(read_rescue_map(out + ".map", &map, &error)) << error;
  EXPECT_EQ(map.bytes_with(rescue_status::finished), map.size());
  // The skip comes last, so a machine without ddrescuelog has still checked the image, the hashes
  // and the map.
  if (run_command({"ddrescuelog", "--version"}).status != 0)
    GTEST_SKIP() << needs_package("gddrescue", "no ddrescuelog");
  const command_result log = run_command({"ddrescuelog", "-t", out + ".map"});
  EXPECT_EQ(log.status, 0) << log.err;
  // 67108864 bytes in units of 1000, so this text changes with the size of the disk.
  EXPECT_NE(log.out.find("rescued:   67108 kB"), std::string::npos) << log.out;
}

TEST(CliImage, RunsKilledAtRandomMomentsResumeToTheSameImageAndHashes) {
  // 256 MiB, four times the default, gives the runs more time in which a kill can land.
  const image_disk disk(268435456);
  const std::string whole = disk.dir.file("whole.img"), resumed = disk.dir.file("resumed.img");
  // An undisturbed run of the same disk is the reference for the resumed one.
  ASSERT_EQ(run_command(disk.cli({"image", "--disk", "1", "--to", whole})).status, 0);
  const std::vector<std::string> argv = disk.cli({"image", "--disk", "1", "--to", resumed});
  const int killed = kill_at_random_moments(argv, 6, 27);
  // The command that was killed is run once more unchanged, and has to pick up from the files left
  // behind and finish.
  const command_result last = run_command(argv);
  ASSERT_EQ(last.status, 0) << last.err;
  // If each run had ended before its kill, the comparison below would say nothing about resuming.
  EXPECT_GT(killed, 0);
  EXPECT_EQ(slurp(resumed), slurp(whole));
  // The first line is left out on both sides and the rest must agree. A missing or empty hashes
  // file has no line end, and substr then throws instead of letting two empty texts match.
  EXPECT_EQ(slurp(resumed + ".hashes").substr(slurp(resumed + ".hashes").find('\n')),
            slurp(whole + ".hashes").substr(slurp(whole + ".hashes").find('\n')));
}

TEST(CliImage, AnImageWithItsMapGivesPartialCopiesWhereSectorsWereNeverSaved) {
  const image_disk disk;
  const std::string out = disk.dir.file("out.img");
  ASSERT_EQ(run_command(disk.cli({"image", "--disk", "1", "--to", out})).status, 0);
  // As if the run had stopped before a stretch of the channel 2 recording:
  // those bytes are zeros in the image and untried in its map.
  drive_env drives({out}, true);
  refresh_disks();
  const std::vector<recording_entry> all = every_recording(0);
  const recording_entry* channel2 = nullptr;
  for (const recording_entry& e : all)
    if (e.channel == 1) channel2 = &e;
  ASSERT_NE(channel2, nullptr);
  const std::vector<byte_run> runs = recording_byte_runs(*channel2);
  ASSERT_FALSE(runs.empty());
  // The first run starts at offset 0 of the recording, so 65536 bytes into it is offset 65536 of
  // the recording wherever the run lies on the disk.
  const uint64_t hole = runs.front().pos + 65536;
  rescue_map map;
  std::string error;
  ASSERT_TRUE(read_rescue_map(out + ".map", &map, &error)) << error;
  map.set(hole, 4096, rescue_status::untried);
  // The stream closes at the end of this statement, so the CLI below reads the complete new map.
  std::ofstream(out + ".map", std::ios::trunc) << map.text("test", 0, 4);
  const std::string dest = disk.dir.file("dest");
  const command_result r = run_command({RECLIFT_CLI, "--drive", out, "--map", out + ".map", "download",
                                        "--disk", "1", "--channel", "2", "--from", "2024-03-14 00:00:00",
                                        "--to", "2024-03-14 23:59:59", "--dest", dest});
  // A partial copy ends with status 1, while the same download without the map ends with 0 below.
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string manifest = slurp(dest + "/reclift-manifest.csv");
  EXPECT_NE(manifest.find("partial"), std::string::npos) << manifest;
  // The manifest gives offsets within the recording, last byte included: 65536 + 4096 - 1 = 69631.
  EXPECT_NE(manifest.find("65536-69631"), std::string::npos) << manifest;
  // Without the map the same bytes pass for video.
  const command_result plain = run_command({RECLIFT_CLI, "--drive", out, "download", "--disk", "1",
                                            "--channel", "2", "--from", "2024-03-14 00:00:00", "--to",
                                            "2024-03-14 23:59:59", "--dest", disk.dir.file("plain")});
  EXPECT_EQ(plain.status, 0) << plain.err;
}

TEST(CliImage, ASplitImageReadsBackAsTheSameDriveAndResumesOnlyWithTheSameSegmentSize) {
  const image_disk disk;
  const std::string out = disk.dir.file("split");
  // 64 MiB in pieces of 10000384 bytes: six whole ones and a shorter seventh.
  const command_result r = run_command(
      disk.cli({"image", "--disk", "1", "--to", out, "--segment-size", "10000384", "--first", "--channel",
                "2", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string joined;
  for (int i = 1; i <= 7; ++i) {
    // Writing ".00" before the number works because there are fewer than ten pieces.
    const std::string piece = slurp(out + ".00" + std::to_string(i));
    EXPECT_EQ(piece.size(), i < 7 ? 10000384u : 67108864u - 6 * 10000384u) << i;
    joined += piece;
  }
  // No eighth piece, and no unsplit file under the plain name either.
  EXPECT_FALSE(std::ifstream(out + ".008").good());
  EXPECT_FALSE(std::ifstream(out).good());
  const std::string source = slurp(disk.image);
  EXPECT_EQ(joined, source);
  const std::string md5 = first_word(run_command({"md5sum", disk.image}).out);
  // The hash is that of the whole disk, not of single pieces, so it can be compared with md5sum of
  // the source.
  EXPECT_NE(r.out.find("MD5 " + md5 + "\n"), std::string::npos) << r.out;

  const std::vector<std::string> list = {
      "search", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"};
  // Naming the first piece is enough to open the whole set as one drive, and a search on it must
  // print what the source disk prints.
  std::vector<std::string> from_split = {RECLIFT_CLI, "--drive", out + ".001"};
  from_split.insert(from_split.end(), list.begin(), list.end());
  const command_result split_list = run_command(from_split);
  EXPECT_EQ(split_list.status, 0) << split_list.err;
  EXPECT_EQ(split_list.out, run_command(disk.cli(list)).out);

  // Pieces of another size would put the bytes at other offsets: refused.
  const command_result other = run_command(
      disk.cli({"image", "--disk", "1", "--to", out, "--segment-size", "20000256"}));
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("resume with the same --segment-size"), std::string::npos) << other.err;
  // The refusal must come before anything is written: the first piece keeps its old size.
  EXPECT_EQ(slurp(out + ".001").size(), 10000384u);
  // 1000 is no multiple of 512. This ends with status 2, unlike the refused resume, which ends
  // with 1.
  const command_result bad = run_command(
      disk.cli({"image", "--disk", "1", "--to", out, "--segment-size", "1000"}));
  EXPECT_EQ(bad.status, 2) << bad.err;
}

TEST(CliImage, AMapOfAnotherDiskIsRefusedAndKept) {
  const image_disk disk;
  const std::string out = disk.dir.file("out.img");
  // A valid map, but of a disk of 4096 bytes, while the disk to be imaged has 64 MiB.
  std::ofstream(out + ".map") << rescue_map(4096).text("other", 0, 1);
  const command_result r = run_command(disk.cli({"image", "--disk", "1", "--to", out}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the map is of another disk"), std::string::npos) << r.err;
  // The file must stay byte for byte, since it may be the sole record of how far the imaging of
  // the other disk had come.
  EXPECT_EQ(slurp(out + ".map"), rescue_map(4096).text("other", 0, 1));
}
#endif
}  // namespace
