// Recorder times do not depend on the examiner's zone: listings, searches
// and a download of recordings inside the hours that daylight-saving changes
// skip or repeat give the same bytes under every TZ (unset included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "temp_dir.h"
#include "zone_change_days.h"

namespace {
// Builds one disk image for the whole suite from a generated recording list, runs the CLI on it as
// a child process under many host time zones, and checks what comes out. Two helpers gather
// listings, searches and a download into one long text per zone, and the tests compare that text
// with a stored file, so a difference between zones and a change of output format both show up as
// a mismatch. Every CLI run passes --read-only, because the tests share the image. The last two
// tests look for single strings in the manifest and the reports instead.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string day_of(const change_time& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}

// On each change day: a recording after midnight, one inside the changed
// hour, one before midnight, and on 03-10 the second recording at
// 03:10; on 11-03 one that runs into the next day.
std::string recordings_list() {
  // Keyed by day so the lines come out in date order, whatever order CHANGE_TIMES has; the
  // zero-padded text from day_of sorts the same way as the dates.
  std::map<std::string, std::vector<std::string>> by_day;
  for (const change_time& c : CHANGE_TIMES) {
    char line[96];
    std::snprintf(line, sizeof line, "1 R dav %sT%02d:%02d:00 300 120000\n", day_of(c).c_str(), c.hour,
                  c.minute);
    by_day[day_of(c)].push_back(line);
  }
  by_day["2024-03-10"].push_back("1 R dav 2024-03-10T03:10:00 300 135000\n");
  std::string text;
  for (auto& [day, lines] : by_day) {
    text += "1 R dav " + day + "T00:03:00 300 60000\n";
    for (const std::string& line : lines) text += line;
    // 600 seconds from 23:58:00 end at 00:08:00 on 2024-11-04, which is what the channel 2 search
    // in outputs_under looks for; 300 seconds from 23:50:00 end at 23:55:00, inside the same day.
    text += "2 A dav " + day + (day == "2024-11-03" ? "T23:58:00 600 80000\n" : "T23:50:00 300 70000\n");
  }
  return text;
}

struct run {
  std::string label, out;
};

class CliZones : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    // The stream is a temporary, destroyed at the end of this statement, so the list is flushed
    // and closed before the image tool reads it.
    std::ofstream(dir_->file("recordings.txt")) << recordings_list();
    const command_result made = run_command(
        {ZIZO_MKIMAGE, dir_->file("disk.img"), dir_->file("recordings.txt")});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Everything the CLI prints for one host zone (nullptr: TZ unset), the
  // exit status and standard error included, with the download's folder
  // named DEST.
  static std::string outputs_under(const char* zone) {
    // A TZ=... prefix sets the variable for the one command after it; unset is a shell command of
    // its own and therefore carries its semicolon.
    const std::string env = zone ? "TZ=" + shell_quoted(zone) : std::string("unset TZ;");
    auto cli = [&](const std::string& args) {
      const command_result r = run_shell(env + " " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                                         shell_quoted(dir_->file("disk.img")) + " " + args);
      // The heading holds only args, without the zone or the image's path, as both can vary
      // between runs while the text must not.
      return "$ " + args + "\n" + r.out + r.err + "exit " + std::to_string(r.status) + "\n";
    };
    std::string all = cli("ls /mnt/idea0") + cli("ls --json /mnt/idea0");
    std::vector<std::string> days;
    // Only neighbours are compared, so several changes on one day must stand next to each other in
    // CHANGE_TIMES for the day to be listed once.
    for (const change_time& c : CHANGE_TIMES)
      if (days.empty() || days.back() != day_of(c)) days.push_back(day_of(c));
    for (const std::string& day : days) {
      const std::string folder = "/mnt/idea0/" + day;
      all += cli("ls " + folder) + cli("ls " + folder + "/000") + cli("ls --json " + folder + "/000");
    }
    const std::string year = "--disk 1 --from '2024-01-01 00:00:00' --to '2024-12-31 23:59:59'";
    all += cli("search " + year) + cli("search --json " + year);
    // The hour from 02:00 does not exist on this day in New York, yet a recorder's clock can show
    // it; the window must be taken as plain recorder time.
    all += cli("search --disk 1 --from '2024-03-10 02:10:00' --to '2024-03-10 02:40:00'");
    all += cli("search --disk 1 --channel 2 --from '2024-11-04 00:00:00' --to '2024-11-04 00:10:00'");
    // In Berlin this hour occurs twice on that day, so a conversion through the host's zone could
    // land on either one.
    all += cli(
        "search --disk 1 --from '2024-10-27 02:00:00' --to '2024-10-27 02:59:59' --clock-offset -01:00:00");

    temp_dir dest;
    // Standard error is dropped here, unlike in cli, so only the standard output and the exit
    // status of the download are compared.
    const command_result r = run_shell(env + " " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                                       shell_quoted(dir_->file("disk.img")) + " download " + year +
                                       " --dest " + shell_quoted(dest.path()) + " 2>/dev/null");
    all += "$ download\n" + r.out + "exit " + std::to_string(r.status) + "\n";
    std::string manifest = slurp(dest.file("reclift-manifest.csv"));
    // The temporary folder's path is not fixed, so it must be replaced before the manifest can
    // match a stored text.
    for (size_t at = manifest.find(dest.path()); at != std::string::npos; at = manifest.find(dest.path(), at))
      manifest.replace(at, dest.path().size(), "DEST");
    all += manifest;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dest.path()))
      if (e.is_regular_file())
        files.push_back(e.path().string().substr(dest.path().size()) + " " + std::to_string(e.file_size()));
    // Directory iteration has no specified order; sorting makes the list repeatable. It holds
    // relative paths and sizes, not contents.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) all += f + "\n";
    return all;
  }

  // The same with the recorder's zone given: search listings, a download's
  // manifest and the times its report states.
  static std::string zone_outputs_under(const char* zone) {
    const std::string env = zone ? "TZ=" + shell_quoted(zone) : std::string("unset TZ;");
    const std::string cli = env + " " + shell_quoted(RECLIFT_CLI) + " --read-only --drive " +
                            shell_quoted(dir_->file("disk.img")) + " ";
    const std::string year = " --disk 1 --from '2024-01-01 00:00:00' --to '2024-12-31 23:59:59'";
    std::string all;
    for (const std::string& args :
         {"search --recorder-zone America/New_York" + year,
          "search --json --clock-offset +01:00:00 --recorder-zone Europe/Berlin" + year,
          std::string("recover --disk 1 --json --recorder-zone +08:00")}) {
      const command_result r = run_shell(cli + args);
      all += "$ " + args + "\n" + r.out + r.err + "exit " + std::to_string(r.status) + "\n";
    }
    temp_dir dest;
    const command_result r = run_shell(cli + "download --recorder-zone America/New_York --report" + year +
                                       " --dest " + shell_quoted(dest.path()) + " 2>/dev/null");
    all += "$ download --recorder-zone America/New_York --report\nexit " + std::to_string(r.status) + "\n";
    std::string manifest = slurp(dest.file("reclift-manifest.csv"));
    for (size_t at = manifest.find(dest.path()); at != std::string::npos; at = manifest.find(dest.path(), at))
      manifest.replace(at, dest.path().size(), "DEST");
    all += manifest;
    std::istringstream report(slurp(dest.file("reclift-report.json")));
    // Only lines with one of these keys take part in the comparison. The last key has no closing
    // quote, so it matches utc_start and others with that prefix, and the break adds a line once
    // even if it holds two keys.
    for (std::string line; std::getline(report, line);)
      for (const char* key : {"\"time_rule\"", "\"recorder_zone\"", "\"start\"", "\"end\"", "\"utc_"})
        if (line.find(key) != std::string::npos) {
          all += line + "\n";
          break;
        }
    return all;
  }

  static temp_dir* dir_;
};
temp_dir* CliZones::dir_ = nullptr;

TEST_F(CliZones, EveryOutputIsTheSameUnderEveryZone) {
  // Each zone is held against the stored text and not against another zone, so an error common to
  // all zones fails too; an intended change of output means updating that file.
  const std::string want = slurp(std::string(RECLIFT_EXPECTED_DIR) + "/cli_zones.txt");
  std::vector<const char*> zones(std::begin(HOST_ZONES), std::end(HOST_ZONES));
  zones.push_back(nullptr);  // TZ unset: the system's zone
  for (const char* zone : zones) {
    SCOPED_TRACE(zone ? zone : "TZ unset");
    EXPECT_EQ(outputs_under(zone), want);
  }
}
}  // namespace

TEST_F(CliZones, RecorderZoneGivesTheSameInstantsUnderEveryZone) {
  const std::string want = slurp(std::string(RECLIFT_EXPECTED_DIR) + "/cli_zones_recorder_zone.txt");
  std::vector<const char*> zones(std::begin(HOST_ZONES), std::end(HOST_ZONES));
  zones.push_back(nullptr);
  for (const char* zone : zones) {
    SCOPED_TRACE(zone ? zone : "TZ unset");
    EXPECT_EQ(zone_outputs_under(zone), want);
  }
}

// Without the recorder's zone nothing claims to be UTC, and the report says
// the zone was not given.
TEST_F(CliZones, WithoutTheZoneNothingIsUtc) {
  temp_dir dest;
  const command_result r = run_command({"env", "TZ=America/New_York", RECLIFT_CLI, "--read-only", "--drive",
                                        dir_->file("disk.img"), "download", "--disk", "1", "--from",
                                        "2024-03-10 00:00:00", "--to", "2024-03-10 23:59:59", "--dest",
                                        dest.path(), "--report"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string manifest = slurp(dest.file("reclift-manifest.csv"));
  const std::string json = slurp(dest.file("reclift-report.json"));
  const std::string html = slurp(dest.file("reclift-report.html"));
  // Without --recorder-zone the manifest has no such columns at all, while the JSON report keeps
  // the keys with null or an empty string.
  EXPECT_EQ(manifest.find("utc"), std::string::npos);
  EXPECT_EQ(manifest.find("recorder_zone"), std::string::npos);
  EXPECT_NE(json.find("\"recorder_zone\": null"), std::string::npos);
  EXPECT_NE(json.find("\"utc_start\": \"\""), std::string::npos);
  // 02:30 is recorder time; with a Z behind it, it would be passed off as UTC.
  EXPECT_EQ(json.find("T02:30:00Z"), std::string::npos);
  EXPECT_NE(html.find("time zone</dt><dd>not given"), std::string::npos) << html.substr(0, 3000);
  EXPECT_NE(html.find("no time zone: the same on every workstation"), std::string::npos);
}

// A later report over the folder reads the zone from the manifest; another
// zone given then is named as differing from it.
TEST_F(CliZones, ALaterReportTakesTheManifestsZone) {
  temp_dir dest;
  // The host is in Berlin while the download names New York, so the first report can only pass
  // with the zone taken from the manifest.
  const std::vector<std::string> cli = {"env",         "TZ=Europe/Berlin", RECLIFT_CLI,
                                        "--read-only", "--drive",          dir_->file("disk.img")};
  std::vector<std::string> download = cli;
  for (const char* a : {"download", "--disk", "1", "--from", "2024-03-10 03:00:00", "--to",
                        "2024-03-10 03:20:00", "--recorder-zone", "America/New_York", "--dest"})
    download.push_back(a);
  download.push_back(dest.path());
  ASSERT_EQ(run_command(download).status, 0);
  std::vector<std::string> report = cli;
  for (const char* a : {"report", "--dest"}) report.push_back(a);
  report.push_back(dest.path());
  ASSERT_EQ(run_command(report).status, 0);
  std::string json = slurp(dest.file("reclift-report.json"));
  EXPECT_NE(json.find("\"recorder_zone\": \"America/New_York\""), std::string::npos) << json;
  // The recording starts at 03:10 recorder time. New York is at UTC-4 from 03:00 that day, so this
  // is 07:10 UTC; Berlin, still at UTC+1, gives the 02:10 UTC expected further down.
  EXPECT_NE(json.find("\"utc_start\": \"2024-03-10T07:10:00Z\""), std::string::npos) << json;
  // The same command is extended, so the second report goes to the same folder. A differing zone
  // is a message on standard error, not a failure.
  report.push_back("--recorder-zone");
  report.push_back("Europe/Berlin");
  const command_result again = run_command(report);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("differs from the manifest's (America/New_York)"), std::string::npos) << again.err;
  json = slurp(dest.file("reclift-report.json"));
  EXPECT_NE(json.find("\"utc_start\": \"2024-03-10T02:10:00Z\""), std::string::npos)
      << "the zone given counts";
}
