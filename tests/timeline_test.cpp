// The time line: bars merged into spans, spans cut at midnights, the index
// that finds a stretch's bars, and `reclift-cli timeline` on an image made by
// zizo-mkimage (its spans, JSON and SVG).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/timeline.h"
#include "core/timeline_svg.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {
// Checks the time line on three levels: the merging, cutting and indexing functions on bars built
// in memory, the SVG text drawn from spans, and the command-line program run on a small disk
// image. The in-memory tests count plain seconds or turn wall-clock text into seconds, then
// compare the start, end and recording count of the spans. The program tests exist only when
// ZIZO_MKIMAGE is defined; they build an image in a temporary directory and compare exit status
// and output. Bars number channels from 0 while the drawn names start at 1, so channel 3 shows as
// CH004.
int64_t at(const char* text) {
  civil_time t{};
  EXPECT_TRUE(parse_civil_time(text, &t)) << text;
  return wall_seconds(t);
}

// The channel is narrowed to 16 bits, so keep it small. Distinct entry values let the index test
// tell which bar came back.
timeline_bar bar(int channel, int64_t start, int64_t end, char type = 'R', uint8_t state = BAR_OK,
                 uint32_t entry = 0) {
  timeline_bar b;
  b.channel = static_cast<int16_t>(channel);
  b.start = start;
  b.end = end;
  b.type = type;
  b.state = state;
  b.entry = entry;
  return b;
}

// A file that cannot be opened gives an empty string, since the stream iterator is then at its end
// at once.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(Timeline, BarsMergeIntoSpans) {
  struct merge_case {
    const char* what;
    std::vector<timeline_bar> bars;
    // Largest gap in seconds that is still closed: 60 joins 100 to 160, while 0 keeps 100 and 101
    // apart.
    int64_t join_gap;
    std::vector<std::pair<int64_t, int64_t>> spans;  // start, end
    // Runs parallel to spans: counts[i] is the number of bars merged into spans[i], so both lists
    // need the same length.
    std::vector<uint32_t> counts;
  };
  const std::vector<merge_case> cases = {
      {"back to back", {bar(0, 0, 100), bar(0, 100, 200), bar(0, 200, 300)}, 0, {{0, 300}}, {3}},
      {"a gap stays a gap", {bar(0, 0, 100), bar(0, 101, 200)}, 0, {{0, 100}, {101, 200}}, {1, 1}},
      {"a gap within the join gap closes", {bar(0, 0, 100), bar(0, 160, 200)}, 60, {{0, 200}}, {2}},
      {"overlap keeps the later end",
       {bar(0, 0, 500), bar(0, 100, 200), bar(0, 450, 600)},
       0,
       {{0, 600}},
       {3}},
      {"channels never merge", {bar(0, 0, 100), bar(1, 100, 200)}, 1000, {{0, 100}, {100, 200}}, {1, 1}},
  };
  for (const merge_case& c : cases) {
    const std::vector<timeline_span> spans = merge_bars(c.bars, c.join_gap);
    // Fatal, because the loop below uses the index of a result to read the expected lists.
    ASSERT_EQ(spans.size(), c.spans.size()) << c.what;
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].start, c.spans[i].first) << c.what;
      EXPECT_EQ(spans[i].end, c.spans[i].second) << c.what;
      EXPECT_EQ(spans[i].recordings, c.counts[i]) << c.what;
    }
  }
}

TEST(Timeline, SpansKeepEveryStateAndMarkMixedTypes) {
  const std::vector<timeline_span> spans = merge_bars(
      {bar(0, 0, 100, 'R'), bar(0, 100, 200, 'A', BAR_SUSPECT), bar(0, 300, 400, 'M')}, 0);
  // The first two bars touch at 100 and join although type and state differ; the third starts 100
  // s later, beyond the join gap of 0.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].type, '*');
  EXPECT_EQ(span_state_text(spans[0].states), "ok+suspect");
  EXPECT_EQ(spans[1].type, 'M');
  EXPECT_EQ(span_state_text(spans[1].states), "ok");
  // A single state constant is accepted as well as the states gathered in a span.
  EXPECT_EQ(span_state_text(BAR_RECOVERED_INCOMPLETE), "recovered-incomplete");
}

TEST(Timeline, SpansAreCutAtMidnights) {
  // These 27 hours touch three dates, so two cuts give pieces of 2, 24 and 1 hours.
  const int64_t start = at("2024-03-14 22:00:00"), end = at("2024-03-16 01:00:00");
  const std::vector<timeline_span> days = split_at_days(merge_bars({bar(0, start, end)}, 0));
  ASSERT_EQ(days.size(), 3u);
  // Each piece ends on the very second at which the next one starts, so no time is lost or counted
  // twice.
  EXPECT_EQ(days[0].end, at("2024-03-15 00:00:00"));
  EXPECT_EQ(days[1].start, at("2024-03-15 00:00:00"));
  EXPECT_EQ(days[1].end, at("2024-03-16 00:00:00"));
  EXPECT_EQ(days[2].end, end);
  // A span ending exactly at midnight is not given an empty day after it.
  EXPECT_EQ(split_at_days(merge_bars({bar(0, start, at("2024-03-15 00:00:00"))}, 0)).size(), 1u);
}

TEST(Timeline, IndexFindsTheBarsOfAStretchIncludingLongOnesStartedBefore) {
  std::vector<timeline_bar> bars;
  // Bars of 90 s every 100 s leave gaps of 10 s; the join gap used further down relies on that.
  for (int i = 0; i < 1000; ++i)
    bars.push_back(bar(2, i * 100, i * 100 + 90, 'R', BAR_OK, static_cast<uint32_t>(i)));
  // Added last though it starts first, and a search by start time alone would miss it. It ends at
  // 55000, before the stretches from 60000 on, so it does not disturb the span counts there.
  bars.push_back(bar(2, -50000, 55000, 'A', BAR_OK, 1000));  // one long bar reaching into the stretch
  bars.push_back(bar(5, 0, 10, 'R', BAR_OK, 1001));
  timeline_index index;
  index.assign(bars);
  EXPECT_EQ(index.channels(), (std::vector<int>{2, 5}));
  EXPECT_EQ(index.first_start(), -50000);
  EXPECT_EQ(index.last_end(), 99990);
  // The bar at 50000 runs to 50090 and so reaches into the stretch; the one at 50300 starts just
  // where the stretch ends and is left out.
  const auto found = index.bars_in(2, 50005, 50300);
  ASSERT_EQ(found.size(), 4u);  // the long bar, then 50000, 50100, 50200
  EXPECT_EQ(found[0]->entry, 1000u);
  EXPECT_EQ(found[1]->start, 50000);
  EXPECT_EQ(found[3]->start, 50200);
  EXPECT_TRUE(index.bars_in(3, 0, 100000).empty());
  std::vector<timeline_span> spans;
  // Bars 60000 to 69900 are the hundred inside, and their 10 s gaps just fit the join gap.
  index.spans_in(2, 60000, 70000, 10, &spans);  // gaps of 10 s join
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].recordings, 100u);
  // Bars a view can draw on their own (90 s, at least the 60 s asked) stay apart.
  spans.clear();
  // The same gaps would join under the call above; only the added minimum length keeps the ten
  // bars from 60000 to 60900 apart.
  index.spans_in(2, 60000, 61000, 10, &spans, 60);
  EXPECT_EQ(spans.size(), 10u);  // one a bar
}

TEST(TimelineSvg, NamesEveryChannelAndMarksDamage) {
  timeline_picture picture;
  picture.from = at("2024-03-14 00:00:00");
  picture.to = at("2024-03-15 00:00:00");
  picture.channels = {0, 3};
  // The angle brackets test escaping: the last two checks want the escaped form present and the
  // raw form absent.
  picture.title = "Disk1 <test>";
  const std::vector<timeline_span> spans = merge_bars(
      {bar(0, picture.from + 3600, picture.from + 7200, 'R', BAR_SUSPECT),
       bar(3, picture.from + 7200, picture.from + 9000, 'A', BAR_RECOVERED_INCOMPLETE)},
      0);
  const std::string svg = timeline_svg(picture, spans);
  EXPECT_NE(svg.find("CH001"), std::string::npos);
  EXPECT_NE(svg.find("CH004"), std::string::npos);
  // Both marks are searched for in the whole text, so the test does not tie a mark to a particular
  // span.
  EXPECT_NE(svg.find("url(#hatch)"), std::string::npos);
  EXPECT_NE(svg.find("class=\"ri\""), std::string::npos);
  EXPECT_NE(svg.find("Disk1 &lt;test&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("<test>"), std::string::npos);
}

#ifdef ZIZO_MKIMAGE
namespace {
// The member order matters: image takes its path from dir, so dir must be constructed first.
struct timeline_disk {
  temp_dir dir;
  std::string image = dir.file("t.img");
  timeline_disk() {
    // The stream is a temporary, so the list is flushed and closed at the end of this statement,
    // before the tool reads it. Channel 1 gets two 600 s recordings touching at 08:10 and a
    // separate one at 09:00.
    std::ofstream(dir.file("list.txt")) << "1 R dav 2024-03-14T08:00:00 600 100000\n"
                                           "1 R dav 2024-03-14T08:10:00 600 100000\n"
                                           "1 A dav 2024-03-14T09:00:00 300 100000\n"
                                           "3 M dav 2024-03-14T08:05:00 120 100000\n";
    // The fatal ASSERT macros cannot be used in a constructor, so a failure is thrown and ends the
    // test before the program runs.
    if (run_command(
            {ZIZO_MKIMAGE, "--size", "67108864", "--cluster-sectors", "64", image, dir.file("list.txt")})
            .status != 0)
      throw std::runtime_error("zizo-mkimage failed");
  }
  // Setting TZ through env keeps the printed times independent of the host's zone and leaves the
  // test process's own environment alone.
  command_result cli(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"env", "TZ=UTC", RECLIFT_CLI, "--read-only", "--drive", image};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
  }
};
}  // namespace

TEST(CliTimeline, SpansOfBackToBackRecordingsPerChannel) {
  const timeline_disk disk;
  const command_result r = disk.cli(
      {"timeline", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "CH001\t2024-03-14 08:00:00\t2024-03-14 08:20:00\t2\tok\n"
            "CH001\t2024-03-14 09:00:00\t2024-03-14 09:05:00\t1\tok\n"
            "CH003\t2024-03-14 08:05:00\t2024-03-14 08:07:00\t1\tok\n");
  const command_result json = disk.cli({"timeline", "--disk", "1", "--channel", "3", "--from",
                                        "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"channel\": 3, \"start\": \"2024-03-14 08:05:00\", \"end\": \"2024-03-14 "
                          "08:07:00\", \"recordings\": 1, \"state\": \"ok\"}"),
            std::string::npos)
      << json.out;
}

TEST(CliTimeline, SvgParsesAndNamesEveryChannel) {
  const timeline_disk disk;
  const std::string svg = disk.dir.file("t.svg");
  const command_result r = disk.cli({"timeline", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to",
                                     "2024-03-14 23:59:59", "--svg", svg});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --svg the picture goes to the named file and standard output stays empty.
  EXPECT_EQ(r.out, "");
  const command_result parsed = run_command(
      {"python3", "-c",
       "import sys, xml.etree.ElementTree as ET\n"
       "root = ET.parse(sys.argv[1]).getroot()\n"
       "texts = [t.text for t in root.iter('{http://www.w3.org/2000/svg}text')]\n"
       "print(' '.join(t for t in texts if t and t.startswith('CH')))\n",
       svg});
  // The Python parser raises on malformed XML and then exits non-zero, so this status is the check
  // that the file is well formed.
  EXPECT_EQ(parsed.status, 0) << parsed.err << slurp(svg);
  EXPECT_EQ(parsed.out, "CH001 CH003\n");
}

TEST(CliTimeline, TheReportDrawsTheExportsAndTheWholeDisk) {
  const timeline_disk disk;
  const std::string dest = disk.dir.file("out");
  const command_result r = disk.cli({"download", "--disk", "1", "--channel", "1", "--from",
                                     "2024-03-14 08:00:00", "--to", "2024-03-14 08:30:00", "--dest", dest,
                                     "--report"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each picture parses as SVG; the exports' names channel 1 only, the
  // disk's every channel with recordings.
  const command_result parsed = run_command(
      {"python3", "-c",
       "import re, sys, xml.etree.ElementTree as ET\n"
       "page = open(sys.argv[1], encoding='utf-8').read()\n"
       "for svg in re.findall(r'<svg .*?</svg>', page, re.S):\n"
       "  root = ET.fromstring(svg)\n"
       "  texts = [t.text for t in root.iter('{http://www.w3.org/2000/svg}text')]\n"
       "  print(' '.join(t for t in texts if t and t.startswith('CH')))\n",
       dest + "/reclift-report.html"});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  // One line per picture in page order: the exports come first, then the whole disk. The pattern
  // stops at the first closing tag, which keeps the two pictures apart.
  EXPECT_EQ(parsed.out, "CH001\nCH001 CH003\n");
}

TEST(CliTimeline, NothingFoundSaysNoRecord) {
  const timeline_disk disk;
  const command_result r = disk.cli(
      {"timeline", "--disk", "1", "--from", "2025-01-01 00:00:00", "--to", "2025-01-01 23:59:59"});
  // An empty result is told by status 1 and a message on standard error, with nothing on standard
  // output.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("No record."), std::string::npos) << r.err;
}
#endif
