// The recordings of a search as bars on a time line, per channel, and the
// spans they cover. Bars closer than a join gap merge into one span, so what
// is drawn grows with what can be seen, not with what the disk holds.
// Times are the recorder's wall-clock seconds since 1970 (as if UTC).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/recording_entry.h"

// What a bar shows besides its type: a bit each, so a span keeps them all.
enum bar_state_bit : uint8_t {
  BAR_OK = 1,
  BAR_SUSPECT = 2,               // the core doubts what the listing says
  BAR_PARTIAL = 4,               // copied with unreadable sectors
  BAR_RECOVERED_WHOLE = 8,       // found by the recover scan, whole
  BAR_RECOVERED_INCOMPLETE = 16  // found by the recover scan, head or tail lost
};

struct timeline_bar {
  int64_t start = 0;
  int64_t end = 0;      // not before start
  uint32_t entry = 0;   // position of the recording in its result list
  int16_t channel = 0;  // 0-based
  char type = 'R';      // the record type letter of the name
  uint8_t state = BAR_OK;
};

struct timeline_span {
  int64_t start = 0;
  int64_t end = 0;
  uint32_t recordings = 0;
  uint32_t first_entry = 0;  // the entry of the span's first bar
  uint32_t first_bar = 0;    // positions of its first and last bar in the
  uint32_t last_bar = 0;     // sorted bars (of the index, for spans_in)
  int16_t channel = 0;
  uint8_t states = 0;  // bar_state_bit of every bar in it
  char type = 'R';     // the bars' type letter, or '*' when they differ
};

// The bar of one search entry: its times on the recorder's clock, its type
// letter and its state (suspect and recovered from the entry).
timeline_bar bar_of_entry(const recording_entry& entry, uint32_t position);

// Bars sorted by channel, then start. A bar joins the span before it on the
// same channel when it starts no later than join_gap seconds after the
// span's end (0: back to back or overlapping).
std::vector<timeline_span> merge_bars(const std::vector<timeline_bar>& sorted, int64_t join_gap);

// Spans cut at the recorder's midnights, for a picture per channel and day.
std::vector<timeline_span> split_at_days(const std::vector<timeline_span>& spans);

// The bars of one result, kept per channel in start order, with what a view
// needs to find the bars of a stretch of time without walking them all.
class timeline_index {
 public:
  void assign(std::vector<timeline_bar> bars);
  const std::vector<int>& channels() const { return channels_; }  // with bars, ascending
  // The spans of a channel that touch [from, to), bars joined when closer
  // than join_gap; costs the bars in that stretch, not the channel's all.
  // Where both a bar and the span before it last keep_apart seconds or
  // more, they stay apart (a view keeps bars it can draw on their own).
  void spans_in(int channel, int64_t from, int64_t to, int64_t join_gap, std::vector<timeline_span>* out,
                int64_t keep_apart = INT64_MAX) const;
  // The bars of a channel that touch [from, to), in start order.
  std::vector<const timeline_bar*> bars_in(int channel, int64_t from, int64_t to) const;
  size_t size() const { return bars_.size(); }
  const timeline_bar& bar(size_t position) const { return bars_[position]; }
  size_t position_of(const timeline_bar* bar) const { return static_cast<size_t>(bar - bars_.data()); }
  bool empty() const { return bars_.empty(); }
  int64_t first_start() const { return first_start_; }
  int64_t last_end() const { return last_end_; }

 private:
  struct channel_run {
    size_t begin = 0, end = 0;  // bars_[begin, end)
    int64_t longest = 0;        // the longest bar, to bound the look-back
  };
  const channel_run* run_of(int channel) const;
  std::vector<timeline_bar> bars_;  // by channel, then start
  std::vector<int> channels_;
  std::vector<channel_run> runs_;  // parallel to channels_
  int64_t first_start_ = 0, last_end_ = 0;
};

// "ok", "suspect", "partial", "recovered", "recovered-incomplete", or the
// states joined by "+" when a span holds several.
std::string span_state_text(uint8_t states);
