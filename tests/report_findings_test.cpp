// The report's partition findings: a tiny image with a few bytes changed (or
// left open by the recorder) names what is wrong in both the page and the
// JSON; a clean image names nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "common/le.h"
#include "made_image.h"
#include "run_command.h"
#include "volume/partition_header_layout.h"

namespace {
// Clusters of 64 sectors are 32 KiB at 512 bytes a sector, so the 64 MiB image has room for at
// most 2048 of them.
image_options small_image(bool crash) {
  image_options o;
  o.size_bytes = 64ull << 20;
  o.cluster_sectors = 64;
  o.crash = crash;
  return o;
}

// Byte position in the image file of one word of the first partition's header: the partition's
// start, plus the header sector times 512, plus the field's offset within that sector.
uint64_t header_word_offset(const made_image& m, int field) {
  return m.partition_offset(0) + partition_header::HEADER_SECTOR * 512 + static_cast<uint64_t>(field);
}

// The report of a download of the whole day: the first partition's findings
// as the JSON lists them (one a line) and the page's text, one cell a line.
struct findings {
  std::string json;
  std::vector<std::string> page;
};

// Runs the command line itself, then reads both report files back through Python. TZ is pinned so
// that the day given by --from and --to does not depend on the machine's own zone.
findings report_findings(const made_image& m) {
  const std::string dest = m.dir.file("out");
  const command_result download = run_command({"env", "TZ=UTC", RECLIFT_CLI, "--read-only", "--drive", m.path,
                                               "download", "--disk", "1", "--from", "2024-03-14 00:00:00",
                                               "--to", "2024-03-14 23:59:59", "--dest", dest, "--report"});
  // Any status but 2 is let through, so a download that ends non-zero on a damaged image still has
  // its report read.
  EXPECT_NE(download.status, 2) << download.err;
  const command_result json = run_command(
      {"python3", "-c",
       "import json,sys; r=json.load(open(sys.argv[1])); print('\\n'.join(r['partitions'][0]['findings']))",
       dest + "/reclift-report.json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const command_result page = run_command(
      {"python3", RECLIFT_TEST_SUPPORT_DIR "/report_check.py", dest + "/reclift-report.html"});
  EXPECT_EQ(page.status, 0) << page.err;
  findings f{json.out, {}};
  std::istringstream lines(page.out);
  for (std::string l; std::getline(lines, l);) f.page.push_back(l);
  return f;
}

// Matches at the start of a cell only, so a row may give just the fixed beginning of a finding,
// such as "suspect header: ".
bool page_names(const findings& f, const std::string& finding) {
  for (const std::string& l : f.page)
    if (l.rfind(finding, 0) == 0) return true;
  return false;
}
}  // namespace

TEST(ReportFindings, DamageIsNamedInBothRenderingsAndACleanDiskNamesNone) {
  struct row {
    const char* what;
    bool crash;
    // Null when no bytes are changed after the image is made.
    void (*damage)(const made_image& m);
    const char* finding;  // "" for none
  };
  const row rows[] = {
      {"clean", false, nullptr, ""},
      {"64-sector clusters made 1", false,
       [](const made_image& m) {
         std::vector<uint8_t> b(4);
         put_u32(b.data(), 0, 1);
         m.write(header_word_offset(m, partition_header::SEC_PRE_CLUS), b);
       },
       "suspect header: "},
      {"left open by the recorder", true, nullptr,
       "left open by the recorder: crash restore closed its open recordings at this mount"},
      {"a start time that is no date", false,
       [](const made_image& m) {
         // Piece 1 belongs to the second recording; the first keeps its valid time, hence the
         // count of 1 in the finding.
         const uint32_t first = m.report.pieces.at(1).first_cluster;
         dir_item_t item = m.item(0, first);
         item.start_time = 0xFFFFFFFFu;
         m.put_item(0, first, item);
       },
       "1 recording(s) whose start time is no date, left out of every listing"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    made_image m;
    std::string error;
    ASSERT_TRUE(m.make("1 R dav 2024-03-14T08:00:00 600 300032\n2 A dav 2024-03-14T09:00:00 60 5000\n",
                       small_image(r.crash), &error))
        << error;
    if (r.damage) r.damage(m);
    const findings f = report_findings(m);
    if (*r.finding == '\0') {
      // Python's print ends even an empty join with a newline, so no findings reads as "\n" and
      // not as an empty string.
      EXPECT_EQ(f.json, "\n") << "no findings";
    } else {
      EXPECT_EQ(f.json.rfind(r.finding, 0), 0u) << f.json;
      // The first newline being the last character proves there is a single line.
      EXPECT_EQ(f.json.find('\n'), f.json.size() - 1) << "one finding only: " << f.json;
    }
    // The page must name this row's finding and none of the other rows'. The clean row matches no
    // entry here, so all three findings must be absent from its page.
    for (const row& other : rows) {
      if (*other.finding == '\0') continue;
      EXPECT_EQ(page_names(f, other.finding), &other == &r) << other.finding;
    }
  }
}
