/*
 * Turns recordings into timeline bars and merges neighbouring bars into spans. bar_of_entry makes
 * a bar from an entry; timeline_index sorts the bars by channel and start and notes where each
 * channel's run lies, which lets bars_in and spans_in search only a short stretch. Merging looks
 * only at the latest span, so it relies on that sort order.
 */
#include "core/timeline.h"

#include <algorithm>

#include "core/clock_offset.h"
#include "core/recording_name.h"
#include "core/recovered.h"

namespace {
constexpr int64_t DAY = 86400;

// Rounds down for times before 0 too: -1 gives -86400, where plain division would give 0.
int64_t floor_day(int64_t t) { return (t >= 0 ? t : t - (DAY - 1)) / DAY * DAY; }

// The start needs no change because bars arrive in start order. The end takes the maximum, as a
// bar may lie wholly inside the span. Once types differ, '*' stays, since later bars differ from
// it as well.
void join(timeline_span& span, const timeline_bar& bar, uint32_t position) {
  span.end = std::max(span.end, bar.end);
  span.last_bar = position;
  ++span.recordings;
  span.states |= bar.state;
  if (span.type != bar.type) span.type = '*';
}

timeline_span span_of(const timeline_bar& bar, uint32_t position) {
  timeline_span s;
  s.first_bar = s.last_bar = position;
  s.start = bar.start;
  s.end = bar.end;
  s.recordings = 1;
  s.first_entry = bar.entry;
  s.channel = bar.channel;
  s.states = bar.state;
  s.type = bar.type;
  return s;
}

// The entry position breaks ties, so equal starts get a fixed order although std::sort is not
// stable.
bool bar_before(const timeline_bar& a, const timeline_bar& b) {
  if (a.channel != b.channel) return a.channel < b.channel;
  if (a.start != b.start) return a.start < b.start;
  return a.entry < b.entry;
}
}  // namespace

timeline_bar bar_of_entry(const recording_entry& e, uint32_t position) {
  timeline_bar bar;
  const civil_time start{e.start_year, e.start_month,  e.start_day,
                         e.start_hour, e.start_minute, e.start_second};
  const civil_time end{e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second};
  bar.start = wall_seconds(start);
  // An end before the start is raised to the start, so no bar has a negative length.
  bar.end = std::max(bar.start, wall_seconds(end));
  bar.entry = position;
  bar.channel = static_cast<int16_t>(e.channel);
  const std::string_view type = name_type_text(e.result.name);
  bar.type = type.empty() ? 'R' : type.front();
  // Recovery takes precedence over a suspect note; with neither, the bar keeps its default state.
  if (e.recovered)
    bar.state = e.recovered->info.completeness == QV_WHOLE ? BAR_RECOVERED_WHOLE : BAR_RECOVERED_INCOMPLETE;
  else if (e.suspect[0])
    bar.state = BAR_SUSPECT;
  return bar;
}

// The input must be in bar_before order. With a join_gap of 5, a span ending at 100 takes in a bar
// starting at 105, while one starting at 106 opens a new span.
std::vector<timeline_span> merge_bars(const std::vector<timeline_bar>& sorted, int64_t join_gap) {
  std::vector<timeline_span> spans;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const timeline_bar& bar = sorted[i];
    const auto position = static_cast<uint32_t>(i);
    if (!spans.empty() && spans.back().channel == bar.channel && bar.start <= spans.back().end + join_gap)
      join(spans.back(), bar, position);
    else
      spans.push_back(span_of(bar, position));
  }
  return spans;
}

// Pieces copy the count, states and bar positions of the whole span, so adding up recordings over
// pieces counts some more than once.
std::vector<timeline_span> split_at_days(const std::vector<timeline_span>& spans) {
  std::vector<timeline_span> out;
  for (const timeline_span& span : spans) {
    timeline_span piece = span;
    // A span from 86000 to 90000 becomes 86000 to 86400 and 86400 to 90000. The strict comparison
    // keeps a span that ends at midnight from leaving an empty piece.
    while (floor_day(piece.start) + DAY < piece.end) {
      timeline_span head = piece;
      head.end = floor_day(piece.start) + DAY;
      out.push_back(head);
      piece.start = head.end;
    }
    out.push_back(piece);
  }
  return out;
}

// Sorting and replacing bars_ invalidates pointers that bars_in gave out earlier.
void timeline_index::assign(std::vector<timeline_bar> bars) {
  bars_ = std::move(bars);
  std::sort(bars_.begin(), bars_.end(), bar_before);
  channels_.clear();
  runs_.clear();
  first_start_ = last_end_ = 0;
  for (size_t i = 0; i < bars_.size(); ++i) {
    const timeline_bar& bar = bars_[i];
    if (channels_.empty() || channels_.back() != bar.channel) {
      channels_.push_back(bar.channel);
      runs_.push_back({i, i, 0});
    }
    channel_run& run = runs_.back();
    run.end = i + 1;
    run.longest = std::max(run.longest, bar.end - bar.start);
    // The first bar seeds both limits; starting from 0 would distort them. Without bars both stay
    // 0.
    first_start_ = i ? std::min(first_start_, bar.start) : bar.start;
    last_end_ = i ? std::max(last_end_, bar.end) : bar.end;
  }
}

const timeline_index::channel_run* timeline_index::run_of(int channel) const {
  // channels_ is ascending because the bars are sorted by channel, and it shares its indexes with
  // runs_.
  const auto at = std::lower_bound(channels_.begin(), channels_.end(), channel);
  if (at == channels_.end() || *at != channel) return nullptr;
  return &runs_[static_cast<size_t>(at - channels_.begin())];
}

std::vector<const timeline_bar*> timeline_index::bars_in(int channel, int64_t from, int64_t to) const {
  std::vector<const timeline_bar*> out;
  const channel_run* run = run_of(channel);
  if (!run) return out;
  // No bar that starts before from - longest can reach into the stretch.
  const int64_t earliest = from - run->longest;
  // With from at 1000 and a longest bar of 300, the search begins at the first start of 700 or
  // later.
  auto first = std::lower_bound(bars_.begin() + static_cast<std::ptrdiff_t>(run->begin),
                                bars_.begin() + static_cast<std::ptrdiff_t>(run->end), earliest,
                                [](const timeline_bar& b, int64_t t) { return b.start < t; });
  // The stretch excludes to. A bar that ends at from is left out, but one of zero length standing
  // at from is kept.
  for (auto it = first; it != bars_.begin() + static_cast<std::ptrdiff_t>(run->end) && it->start < to; ++it)
    if (it->end > from || (it->start == it->end && it->start >= from)) out.push_back(&*it);
  return out;
}

// Appends to *out, so the first bar may join a span already there. Two neighbours that both last
// at least keep_apart stay separate even when they touch: with 60, a bar of 80 does not join a
// span of 90, but a bar of 20 does.
void timeline_index::spans_in(int channel, int64_t from, int64_t to, int64_t join_gap,
                              std::vector<timeline_span>* out, int64_t keep_apart) const {
  for (const timeline_bar* bar : bars_in(channel, from, to)) {
    const auto position = static_cast<uint32_t>(position_of(bar));
    // Fetched anew for each bar, as push_back can move the spans.
    const timeline_span* last = out->empty() ? nullptr : &out->back();
    const bool both_wide = last && bar->end - bar->start >= keep_apart &&
                           last->end - last->start >= keep_apart;
    if (last && last->channel == bar->channel && bar->start <= last->end + join_gap && !both_wide)
      join(out->back(), *bar, position);
    else
      out->push_back(span_of(*bar, position));
  }
}

std::string span_state_text(uint8_t states) {
  static const std::pair<uint8_t, const char*> names[] = {{BAR_OK, "ok"},
                                                          {BAR_SUSPECT, "suspect"},
                                                          {BAR_PARTIAL, "partial"},
                                                          {BAR_RECOVERED_WHOLE, "recovered"},
                                                          {BAR_RECOVERED_INCOMPLETE, "recovered-incomplete"}};
  std::string text;
  // Names follow the table's order, so a suspect and a partial bar together give
  // "suspect+partial".
  for (const auto& [bit, name] : names)
    if (states & bit) {
      if (!text.empty()) text += '+';
      text += name;
    }
  return text.empty() ? "ok" : text;
}
