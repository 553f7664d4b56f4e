#include "file/listing_reach.h"
#include "file/file_read.h"

#include <algorithm>
#include <set>

#include "common/print.h"
#include "file/day_listing.h"
#include "file/dir.h"
#include "file/file_rec.h"
#include "qv.h"
#include "volume/fstime.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace {
constexpr int32_t SECONDS_PER_DAY = 86400;
constexpr uint32_t DAY_MASK = ~uint32_t{0x1FFFF};  // hour, minute and second bits

// The search fields of every section entry, put back after the listings.
class section_search_state {
 public:
  // Copies MAX_SECTIONS entries, so p->sections must not be null.
  explicit section_search_state(pdp_t* p) : p_(p), saved_(p->sections, p->sections + MAX_SECTIONS) {}
  ~section_search_state() {
    for (int i = 0; i < MAX_SECTIONS; ++i) {
      time_section& s = p_->sections[i];
      s.next = saved_[i].next;
      s.cursor = saved_[i].cursor;
      s.state = saved_[i].state;
      s.found_time = saved_[i].found_time;
    }
  }
  section_search_state(const section_search_state&) = delete;
  section_search_state& operator=(const section_search_state&) = delete;

 private:
  pdp_t* p_;
  std::vector<time_section> saved_;
};

// Adds to out the first clusters the listing of channel on day shows;
// false when no record is free to list with.
bool list_day(pdp_t* p, uint32_t channel, uint32_t day, std::set<uint32_t>* out) {
  file_rec* f = alloc_file_rec();
  if (!f) return false;
  if (open_day_listing(f, p, channel, day)) {
    dir_item_t item;
    for (uint64_t n = 0; n <= p->total_clus; ++n) {
      const uint32_t clus = next_day_file(f, &item);
      if (clus == 0) break;
      out->insert(clus);
    }
  }
  file_close(f);
  return true;
}
}  // namespace

std::vector<section_span> searchable_spans(pdp_t* p) {
  std::vector<section_span> spans;
  if (p->sections == nullptr || p->type == static_cast<int32_t>(FREE_SLOT_TYPE)) return spans;
  refresh_start_time2(p);
  update_sections(p);
  for (uint32_t i = 0; i < sections_in_use(p); ++i) {
    const time_section& s = p->sections[i];
    if (!section_searchable(s) || s.end_cluster > p->total_clus) continue;
    uint32_t first_time = 0, last_time = 0;
    const bool bounds_fit = get_dir_item_time(p, s.start_cluster, &first_time) == CORE_OK &&
                            get_dir_item_time(p, s.end_cluster, &last_time) == CORE_OK &&
                            time_cmp(s.start_time, first_time) <= 0 && time_cmp(s.end_time, last_time) > 0;
    spans.push_back({s.start_cluster, s.end_cluster, !bounds_fit});
  }
  std::sort(spans.begin(), spans.end(),
            [](const section_span& a, const section_span& b) { return a.first < b.first; });
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first <= spans[i - 1].last) spans[i].doubtful = spans[i - 1].doubtful = true;
  }
  return spans;
}

int span_of(const std::vector<section_span>& spans, uint32_t clus) {
  auto it = std::upper_bound(spans.begin(), spans.end(), clus,
                             [](uint32_t c, const section_span& s) { return c < s.first; });
  // A damaged header can put one span inside another, so any span that
  // starts at or before clus may hold it, not only the last of them.
  while (it != spans.begin()) {
    --it;
    if (clus <= it->last) return static_cast<int>(it - spans.begin());
  }
  return -1;
}

std::vector<uint32_t> unreached_starts(pdp_t* p, const std::vector<listed_candidate>& candidates) {
  std::vector<uint32_t> unreached;
  std::set<uint32_t> channels;
  for (const listed_candidate& c : candidates) {
    if (c.doubtful) channels.insert(c.channel);
  }
  if (channels.empty()) return unreached;
  section_search_state keep(p);
  for (uint32_t channel : channels) {
    std::set<uint32_t> days;
    for (const listed_candidate& c : candidates) {
      if (c.channel != channel) continue;
      const uint32_t day = c.start_time & DAY_MASK;
      days.insert(day);
      // A file counts as reached if the listing of its start day or of the following day shows it.
      days.insert(time_add(day, SECONDS_PER_DAY));
    }
    std::set<uint32_t> reached;
    bool listed_all = true;
    // After one failure the remaining days are not listed, since the channel's result is discarded
    // anyway.
    for (uint32_t day : days) listed_all = listed_all && list_day(p, channel, day, &reached);
    // Without the listings nothing is known: the channel's files count as listed.
    if (!listed_all) continue;
    for (const listed_candidate& c : candidates) {
      if (c.channel == channel && c.doubtful && reached.count(c.cluster) == 0) unreached.push_back(c.cluster);
    }
  }
  std::sort(unreached.begin(), unreached.end());
  if (!unreached.empty())
    fs_print("recover: %zu file start(s) in time sections out of time order reach no listing\n",
             unreached.size());
  return unreached;
}
