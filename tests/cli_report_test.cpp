// The examiner's deliverable end to end: a download with --playable and
// --report over an image whose payloads are an MPEG-TS test pattern made by
// ffmpeg and random bytes; the MP4 read back with ffprobe, the report page
// parsed with a real HTML parser, the manifest's hash checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/manifest_reader.h"
#include "core/sha256.h"
#include "run_command.h"
#include "skip_reason.h"
#include "temp_dir.h"

namespace {
// Makes an image with one playable and one unplayable recording, downloads both with every report
// option on, and checks what lands in the destination folder: copies, MP4, manifest, HTML page,
// JSON and DFXML. The fixture needs FFmpeg and skips its tests without it. Each test runs its own
// download into a fresh temporary folder and then reads the manifest, which gives the paths and
// hashes that the other outputs are checked against. Hashes are worked out again from the files on
// disk. Because the random recording gets no MP4, a default download is expected to exit with
// status 1.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lower-level check value for the reports: hashes the bytes in one go with the core's own SHA-256
// and returns it as hexadecimal text.
std::string sha256_of(const std::string& bytes) {
  sha256_hash h;
  h.update(bytes.data(), bytes.size());
  return sha256_hash::hex(h.finish());
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A last line without a newline is kept, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, so a value that only appears inside a longer line does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& l : lines)
    if (l == wanted) return true;
  return false;
}

// Holds a script element, an ampersand and double quotes, so it comes through unchanged only if
// the HTML page and the JSON both escape it.
const char HOSTILE_CASE[] = "<script>alert(1)</script> & \"Co\"";

// Channel 1 holds the test pattern, channel 2 random bytes; the recorder
// clock runs 30 s slow.
class CliReport : public testing::Test {
 protected:
  temp_dir dir;
  std::string image = dir.file("disk.img");
  std::string dest = dir.file("out");
  std::string pattern = dir.file("pattern.ts");

  // The steps build on each other: pattern video, random file, a list naming both, then the image
  // made from the list. A skip or a failed ASSERT here keeps the test body from running.
  void SetUp() override {
#ifndef RECLIFT_HAVE_FFMPEG
    GTEST_SKIP() << needs_package("libavformat-dev", "built without FFmpeg");
#endif
    if (run_command({"ffmpeg", "-version"}).status != 0)
      GTEST_SKIP() << needs_package("ffmpeg", "ffmpeg is not installed");
    // Ten seconds at 10 frames a second, the length the duration check later expects.
    ASSERT_EQ(
        run_command({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=320x240:rate=10", "-t", "10", "-c:v", "mpeg4", "-f", "mpegts", pattern})
            .status,
        0);
    // The fixed seed gives the same bytes on every run, so whether they pass for video cannot
    // change between runs.
    std::mt19937 random(21);
    std::string noise(300000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the image tool reads the file.
    std::ofstream(dir.file("random.bin"), std::ios::binary) << noise;
    const std::string pattern_bytes = std::to_string(slurp(pattern).size());
    // Each line gives channel, type, extension, start, seconds, byte count and source file. The
    // second recording runs past midnight: 23:59:40 plus 40 s ends at 00:00:20 on 2024-03-15, or
    // 00:00:50 with the clock corrected by 30 s. The page test looks for both.
    std::ofstream(dir.file("list.txt"))
        << "1 R dav 2024-03-14T08:00:00 10 " << pattern_bytes << " " << pattern << "\n"
        << "2 A dav 2024-03-14T23:59:40 40 300000 " << dir.file("random.bin") << "\n";
    ASSERT_EQ(run_command({ZIZO_MKIMAGE, "--size", "67108864", "--cluster-sectors", "64", image,
                           dir.file("list.txt")})
                  .status,
              0);
  }

  // Runs without a shell, so arguments with quotes or brackets arrive unchanged. UTC keeps the
  // output independent of the machine's time zone.
  command_result cli(std::vector<std::string> args) {
    std::vector<std::string> argv = {"env", "TZ=UTC", RECLIFT_CLI, "--read-only", "--drive", image};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }

  // Both recordings by default; the random one gets no MP4, so the run ends
  // as one with a failed copy: "IO Error!", exit status 1.
  command_result download(const std::string& channel = "all", const std::vector<std::string>& more = {}) {
    // The clock offset is written as recorder time = real time, here 30 s apart, so a recorded
    // 08:00:00 is really 08:00:30. The range ends at 23:59:59, yet the second recording is
    // included whole although it ends on the next day.
    std::vector<std::string> args = {"download",
                                     "--disk",
                                     "1",
                                     "--channel",
                                     channel,
                                     "--from",
                                     "2024-03-14 00:00:00",
                                     "--to",
                                     "2024-03-14 23:59:59",
                                     "--dest",
                                     dest,
                                     "--clock-offset",
                                     "2024-03-14 12:00:00=2024-03-14 12:00:30",
                                     "--playable",
                                     "--report",
                                     "--case",
                                     HOSTILE_CASE,
                                     "--examiner",
                                     "Ann O'Neil",
                                     "--notes",
                                     "seized 2024-03-20",
                                     "--hash-evidence"};
    // Extra options go last, after the fixed ones.
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }

  // What ffprobe says of an MP4: its format, duration, codec and time tags.
  std::vector<std::string> probe(const std::string& mp4) {
    // The output format leaves out section headers, so each line is a bare key=value, with TAG:
    // before the file's tags.
    const command_result p = run_command({"ffprobe", "-v", "error", "-show_entries",
                                          "format=format_name,duration:stream=codec_name:format_tags="
                                          "creation_time,recorder_time,real_time",
                                          "-of", "default=nw=1", mp4});
    EXPECT_EQ(p.status, 0) << p.err;
    return lines_of(p.out);
  }

  manifest_contents manifest() {
    // A parse failure marks the test as failed but still returns, so check the number of rows
    // before indexing them.
    manifest_contents m;
    std::string error;
    EXPECT_TRUE(parse_manifest(slurp(dest + "/reclift-manifest.csv"), &m, &error)) << error;
    return m;
  }

  // What a reader of the page sees; fails the test when the page does not parse.
  std::vector<std::string> page_text() {
    // The checker also gets the temporary folder, from which the preview test later takes the
    // page's picture as image0.png.
    const command_result r = run_command(
        {"python3", RECLIFT_TEST_SUPPORT_DIR "/report_check.py", dest + "/reclift-report.html", dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    return lines_of(r.out);
  }
};
}  // namespace

// Empty text gives an empty string, as back() on an empty vector is undefined.
std::string last_line(const std::string& text) {
  const std::vector<std::string> lines = lines_of(text);
  return lines.empty() ? "" : lines.back();
}

// A requested MP4 that cannot be made fails the run as a failed copy does;
// the manifest and the report of what was made are still written.
TEST_F(CliReport, AMissingPlayableCopyEndsTheRunAsAFailure) {
  // Channel 1 alone is the playable pattern and succeeds; adding the random channel turns the same
  // command into a failure.
  const struct {
    const char* channel;
    int status;
    const char* end;
  } cases[] = {{"1", 0, "Download Completely!"}, {"all", 1, "IO Error!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    // The second case must not find the first one's files, or the checks that the reports exist
    // would prove nothing.
    std::filesystem::remove_all(dest);
    const command_result r = download(c.channel);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(last_line(r.err), c.end) << r.err;
    // The success message must appear exactly when the status is 0, so a failed run may not print
    // it earlier either.
    EXPECT_EQ(r.err.find("Download Completely!") != std::string::npos, c.status == 0) << r.err;
    EXPECT_TRUE(exists(dest + "/reclift-report.html"));
    EXPECT_TRUE(exists(dest + "/reclift-report.json"));
    // This column speaks only of the .dav copy; a missing MP4 does not change it.
    for (const auto& row : manifest().rows) EXPECT_EQ(row.at("status"), "ok") << "every copy is whole";
  }
}

TEST_F(CliReport, PlayableCopyIsAnMp4OfThePatternWithTheRealStart) {
  const command_result r = download();
  // Status 1 is the expected result here, caused by the random recording alone; the pattern's row
  // is still complete.
  ASSERT_EQ(r.status, 1) << r.err;
  const manifest_contents m = manifest();
  ASSERT_EQ(m.rows.size(), 2u);
  const auto& video = m.rows[0];
  const std::string mp4 = video.at("playable");
  ASSERT_EQ(video.at("playable_status"), "ok");
  EXPECT_EQ(mp4.substr(mp4.size() - 4), ".mp4");
  // Hashes the finished MP4 as it lies on disk, so the manifest must describe the final file.
  EXPECT_EQ(video.at("playable_sha256"), sha256_of(slurp(mp4)));
  EXPECT_EQ(video.at("sha256"), sha256_of(slurp(video.at("destination")))) << "the .dav stays as copied";

  const std::vector<std::string> facts = probe(mp4);
  const std::string all = testing::PrintToString(facts);
  EXPECT_TRUE(has_line(facts, "codec_name=mpeg4")) << all;
  // Without the recorder's zone no time is a UTC instant: no creation_time,
  // the recorder's start and the corrected one in tags of their own.
  for (const std::string& f : facts) EXPECT_EQ(f.find("creation_time"), std::string::npos) << all;
  EXPECT_TRUE(has_line(facts, "TAG:recorder_time=2024-03-14 08:00:00")) << all;
  EXPECT_TRUE(has_line(facts, "TAG:real_time=2024-03-14 08:00:30")) << all;
  // Stays 0 if ffprobe reports no duration, which then fails the comparison below.
  double duration = 0;
  // rfind with position 0 matches only at the start of the line; 9 is the length of "duration=".
  for (const std::string& f : facts)
    if (f.rfind("duration=", 0) == 0) duration = std::atof(f.c_str() + 9);
  // A quarter of a second is two and a half frames at this rate, room for rounding in the
  // container but not for lost video.
  EXPECT_NEAR(duration, 10.0, 0.25) << all;
}

// With the recorder's zone the creation time is the true UTC instant of the
// corrected start: 08:00:30 in New York on 2024-03-14 (EDT, UTC-4).
TEST_F(CliReport, PlayableCopyWithTheRecorderZoneCarriesTheUtcStart) {
  // Only the playable channel is downloaded, so the manifest has a single row.
  download("1", {"--recorder-zone", "America/New_York"});
  const manifest_contents m = manifest();
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(m.rows[0].at("utc_start"), "2024-03-14T12:00:30Z");
  const std::vector<std::string> facts = probe(m.rows[0].at("playable"));
  EXPECT_TRUE(has_line(facts, "TAG:creation_time=2024-03-14T12:00:30Z")) << testing::PrintToString(facts);
  // The recorder's own time stays as it was recorded, neither corrected nor moved to another zone.
  EXPECT_TRUE(has_line(facts, "TAG:recorder_time=2024-03-14 08:00:00")) << testing::PrintToString(facts);
}

TEST_F(CliReport, RandomBytesAreNotPlayableAndNothingIsWrittenForThem) {
  const command_result r = download();
  ASSERT_EQ(r.status, 1) << r.err;
  const manifest_contents m = manifest();
  ASSERT_EQ(m.rows.size(), 2u);
  // Rows follow the order of the recordings, so the second is the random one.
  const auto& noise = m.rows[1];
  EXPECT_EQ(noise.at("status"), "ok") << "the copy itself is whole";
  EXPECT_EQ(noise.at("playable"), "");
  EXPECT_EQ(noise.at("playable_sha256"), "");
  // Only the beginning is fixed; text may follow it.
  EXPECT_EQ(noise.at("playable_status").rfind("not playable", 0), 0u) << noise.at("playable_status");
  // Cuts the four characters of ".dav" to get the name the MP4 would have had; neither it nor its
  // unfinished .part file may be left behind.
  const std::string stem = noise.at("destination").substr(0, noise.at("destination").size() - 4);
  EXPECT_FALSE(exists(stem + ".mp4"));
  EXPECT_FALSE(exists(stem + ".mp4.part"));
  EXPECT_NE(r.err.find("not playable"), std::string::npos) << "named on standard error";
}

TEST_F(CliReport, PageNamesEveryFileWithItsHashAndPinsTheManifest) {
  ASSERT_EQ(download().status, 1);
  const std::vector<std::string> text = page_text();
  const manifest_contents m = manifest();
  for (const auto& row : m.rows) {
    // The page shows the bare file name, so the folders before the last slash are cut off.
    const std::string name = row.at("destination").substr(row.at("destination").rfind('/') + 1);
    EXPECT_TRUE(has_line(text, name)) << name;
    EXPECT_TRUE(has_line(text, row.at("sha256"))) << name;
  }
  // The MP4's path (below the folder) and its hash, each on a line of its own.
  EXPECT_TRUE(has_line(text, m.rows[0].at("playable").substr(dest.size() + 1)));
  EXPECT_TRUE(has_line(text, "SHA-256 " + m.rows[0].at("playable_sha256")));
  // Taken from the manifest as it now lies on disk; it matches only if the manifest was not
  // changed after the reports recorded its hash.
  const std::string manifest_hash = sha256_of(slurp(dest + "/reclift-manifest.csv"));
  EXPECT_TRUE(has_line(text, manifest_hash));
  // Outside text shows as text; the checker refuses any script element.
  EXPECT_TRUE(has_line(text, HOSTILE_CASE));
  EXPECT_TRUE(has_line(text, "Ann O'Neil"));
  // Recorder and corrected times, across midnight for the second recording.
  for (const char* t :
       {"2024-03-14 08:00:00", "2024-03-14 08:00:30", "2024-03-15 00:00:20", "2024-03-15 00:00:50",
        "+00:00:30 (real = recorder + offset), given as "
        "2024-03-14 12:00:00=2024-03-14 12:00:30"})
    EXPECT_TRUE(has_line(text, t)) << t;

  // Python's parser reads the report, so it must be valid JSON; one value is printed per line, in
  // the order checked below.
  const command_result json = run_command(
      {"python3", "-c",
       "import json,sys; r=json.load(open(sys.argv[1])); print(r['manifest_sha256']); "
       "print(len(r['recordings'])); print(r['drives'][0]['sha256']); print(r['case']['case'])",
       dest + "/reclift-report.json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> facts = lines_of(json.out);
  // Must hold before the lines are indexed.
  ASSERT_EQ(facts.size(), 4u) << json.out;
  EXPECT_EQ(facts[0], manifest_hash);
  EXPECT_EQ(facts[1], "2");
  // The image is hashed again after the run, so a match also shows that it has not changed since
  // its hash was recorded.
  EXPECT_EQ(facts[2], sha256_of(slurp(image))) << "--hash-evidence hashes the whole drive";
  EXPECT_EQ(facts[3], HOSTILE_CASE);
}

TEST_F(CliReport, PreviewDecodesAndIsNotBlank) {
  ASSERT_EQ(download().status, 1);
  const std::vector<std::string> text = page_text();
  int images = 0;
  // Adds 1 for each line that starts with an embedded PNG.
  for (const std::string& l : text) images += l.rfind("IMG data:image/png;base64,", 0) == 0;
  ASSERT_EQ(images, 1) << "a preview for the pattern only";
  // Decodes the preview to one grey byte per pixel on standard output, so the size of the output
  // is the number of pixels.
  const command_result pixels = run_command(
      {"ffmpeg", "-v", "error", "-i", dir.file("image0.png"), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  ASSERT_EQ(pixels.status, 0) << pixels.err;
  // At least 16000 pixels, so a tiny or cut-off picture does not pass.
  ASSERT_GE(pixels.out.size(), 160u * 100u);
  // Both start at the opposite end of the range, so the first pixel sets them.
  int darkest = 255, brightest = 0;
  // Read as unsigned char, because a plain char may be signed and would turn bright values
  // negative.
  for (unsigned char v : pixels.out) {
    darkest = std::min<int>(darkest, v);
    brightest = std::max<int>(brightest, v);
  }
  // A picture of one single shade would give a difference of 0.
  EXPECT_GT(brightest - darkest, 100) << "the test pattern has bars from dark to bright";
}

TEST_F(CliReport, ReportVerbOverTheFolderPinsTheSameManifest) {
  ASSERT_EQ(download().status, 1);
  const std::string first = slurp(dest + "/reclift-report.json");
  // No clock offset is given and the examiner differs from the download's, so the new report shows
  // which facts come from the manifest and which from this command.
  const command_result again = cli({"report", "--dest", dest, "--examiner", "Bo"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "") << "the file system's messages come only with -v";
  const std::string second = slurp(dest + "/reclift-report.json");
  const std::string manifest_hash = sha256_of(slurp(dest + "/reclift-manifest.csv"));
  // The report verb must leave the manifest alone and record the hash of the file as it stands.
  EXPECT_NE(second.find("\"manifest_sha256\": \"" + manifest_hash + "\""), std::string::npos);
  EXPECT_NE(second.find("\"examiner\": \"Bo\""), std::string::npos);
  EXPECT_NE(second.find("\"real_start\": \"2024-03-14 08:00:30\""), std::string::npos)
      << "the offset comes back from the manifest";
  // No unfinished page may remain beside the finished one.
  EXPECT_FALSE(exists(dest + "/reclift-report.html.part"));

  // A folder without a manifest fails, and the message names the file that was looked for.
  const command_result missing = cli({"report", "--dest", dir.file("nowhere")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("reclift-manifest.csv"), std::string::npos) << missing.err;
}

TEST_F(CliReport, ReportNamesTheSelectionTheVersionsTheSummaryAndADfxmlRecord) {
  ASSERT_EQ(download().status, 1);
  // Prints five lines, one for each group of facts: selection, command lines, versions and paths,
  // summary counts, and the number of playable copies reported as not made.
  const command_result facts = run_command(
      {"python3", "-c",
       "import json,sys\n"
       "r=json.load(open(sys.argv[1]))\n"
       "s=r['selection']\n"
       "print(s['disk'], s['channel'], s['from'], s['to'], s['clock_offset'], sep='|')\n"
       "print('download' in s['command_line'], 'report' in r['command_line'] or 'download' in "
       "r['command_line'])\n"
       "print(r['ffmpeg_version'].startswith('FFmpeg '), r['folder'], r['drives'][0]['path'])\n"
       "m=r['summary']\n"
       "print(m['recordings'], m['copied'], m['failed'], m['not_playable'])\n"
       "print(len([p for p in r['copy_problems'] if 'playable copy not made' in p]))",
       dest + "/reclift-report.json"});
  ASSERT_EQ(facts.status, 0) << facts.err;
  // The counts "2 2 0 1" mean two recordings, both copied, none failed and one not playable: a
  // missing MP4 is counted apart from a failed copy, yet still listed once among the problems.
  EXPECT_EQ(lines_of(facts.out),
            (std::vector<std::string>{
                "1|all|2024-03-14 00:00:00|2024-03-14 23:59:59|2024-03-14 12:00:00=2024-03-14 12:00:30",
                "True True", "True " + dest + " " + image, "2 2 0 1", "1"}))
      << facts.out;

  // The DFXML parses and names every exported file; the copies with the
  // runs on the disk their bytes came from, which hold those bytes.
  const command_result xml = run_command(
      {"python3", "-c",
       "import sys, xml.etree.ElementTree as ET\n"
       "ns={'d':'http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML'}\n"
       "img=open(sys.argv[2],'rb').read()\n"
       "for f in ET.parse(sys.argv[1]).getroot().findall('d:fileobject', ns):\n"
       "  name=f.find('d:filename', ns).text\n"
       "  runs=f.findall('d:byte_runs/d:byte_run', ns)\n"
       "  data=b''.join(img[int(r.get('img_offset')):int(r.get('img_offset'))+int(r.get('len'))] for r in "
       "runs)\n"
       "  ok=open(sys.argv[3]+'/'+name,'rb').read()==data if runs else '-'\n"
       "  print(name.rsplit('.',1)[1], len(runs) > 0, ok, f.find('d:hashdigest', ns).text)",
       dest + "/reclift-report.dfxml", image, dest});
  ASSERT_EQ(xml.status, 0) << xml.err;
  const manifest_contents m = manifest();
  ASSERT_EQ(m.rows.size(), 2u);
  // For each .dav the script joins the listed byte ranges of the image and compares them with the
  // exported file. The MP4 is newly made and has no place on the disk, so it has no runs and
  // prints "-" instead of a result.
  EXPECT_EQ(lines_of(xml.out), (std::vector<std::string>{"dav True True " + m.rows[0].at("sha256"),
                                                         "mp4 False - " + m.rows[0].at("playable_sha256"),
                                                         "dav True True " + m.rows[1].at("sha256")}))
      << xml.out;
  // The page begins with the summary and names the selection and FFmpeg.
  const std::vector<std::string> text = page_text();
  // Guards the fixed index used next.
  ASSERT_GT(text.size(), 3u);
  EXPECT_EQ(text[2], "Summary") << "after the title and the heading";
  EXPECT_TRUE(has_line(text, "2024-03-14 12:00:00=2024-03-14 12:00:30"));
  EXPECT_TRUE(has_line(text, "Not playable"));
}
