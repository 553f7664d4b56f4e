/*
 * Turns recordings into time-line charts along two paths. exported_timeline parses the time texts
 * of the report's rows and lets a timeline_index cut the spans; coverage_timelines walks each disk
 * with every_recording, then sorts, merges and splits the bars itself. Both settle the picture's
 * window first, because the seconds per pixel used for merging are worked out from it.
 */
#include "core/report_timeline.h"

#include <algorithm>

#include "core/wall_time.h"
#include "core/search_request.h"
#include "core/search_walk.h"
#include "qv.h"
#include "qv_host.h"

namespace {
constexpr int64_t HOUR = 3600;

bool wall_of_text(const std::string& text, int64_t* out) {
  civil_time t{};
  if (!parse_civil_time(text.c_str(), &t)) return false;
  *out = wall_seconds(t);
  return true;
}

}  // namespace

timeline_chart exported_timeline(const std::vector<report_recording>& recordings,
                                 const clock_offset& offset) {
  timeline_chart chart;
  std::vector<timeline_bar> bars;
  for (size_t i = 0; i < recordings.size(); ++i) {
    const report_recording& r = recordings[i];
    timeline_bar bar;
    // A row whose times do not parse, or that names no channel, is left out of the chart without a
    // message.
    if (!wall_of_text(r.start, &bar.start) || !wall_of_text(r.end, &bar.end) || r.channel < 1) continue;
    bar.end = std::max(bar.end, bar.start);
    bar.channel = static_cast<int16_t>(r.channel - 1);
    bar.type = r.type.empty() ? 'R' : r.type.front();
    // The position in recordings, not in bars: rows skipped above leave gaps in these numbers.
    bar.entry = static_cast<uint32_t>(i);
    if (r.status == "suspect") bar.state = BAR_SUSPECT;
    if (r.status == "partial") bar.state = BAR_PARTIAL;
    bars.push_back(bar);
  }
  if (bars.empty()) return chart;
  timeline_index index;
  index.assign(std::move(bars));
  chart.picture.from = (index.first_start() / HOUR) * HOUR;
  // Rounds up to a whole hour: 10:20 to 11:05 becomes 10:00 to 12:00. The max keeps the window an
  // hour wide when all the bars lie at exactly 10:00:00.
  chart.picture.to = std::max(chart.picture.from + HOUR, (index.last_end() + HOUR - 1) / HOUR * HOUR);
  chart.picture.channels = index.channels();
  chart.picture.offset_given = offset.given;
  chart.picture.offset_seconds = offset.seconds;
  chart.picture.title = "Exported recordings";
  const int64_t pixel = timeline_pixel_seconds(chart.picture);
  for (const int channel : index.channels())
    index.spans_in(channel, chart.picture.from, chart.picture.to, pixel, &chart.spans);
  return chart;
}

std::vector<timeline_chart> coverage_timelines(int disk_count) {
  std::vector<timeline_chart> charts;
  for (int disk = 0; disk < disk_count; ++disk) {
    int64_t first = 0, last = 0;
    if (!disk_period(disk, &first, &last)) continue;
    std::vector<timeline_bar> bars;
    for (const recording_entry& e : every_recording(disk))
      bars.push_back(bar_of_entry(e, static_cast<uint32_t>(bars.size())));
    if (bars.empty()) continue;
    // The channel list below compares only with the last channel added, so bars of one channel
    // must stand together.
    std::sort(bars.begin(), bars.end(), [](const timeline_bar& x, const timeline_bar& y) {
      return x.channel != y.channel ? x.channel < y.channel : x.start < y.start;
    });
    timeline_chart chart;
    chart.picture.from = wall_midnight(first);
    chart.picture.to = std::max(chart.picture.from + 86400, wall_midnight(last + WALL_DAY_SECONDS - 1));
    chart.picture.day_lines = true;
    chart.picture.title = "Disk" + std::to_string(disk + 1) +
                          ": every recording on the disk, per channel and day";
    for (const timeline_bar& bar : bars)
      if (chart.picture.channels.empty() || chart.picture.channels.back() != bar.channel)
        chart.picture.channels.push_back(bar.channel);
    chart.spans = split_at_days(merge_bars(bars, timeline_pixel_seconds(chart.picture)));
    charts.push_back(std::move(chart));
  }
  return charts;
}
