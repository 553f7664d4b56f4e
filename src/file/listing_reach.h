// Which file starts the listings of a partition reach. The time search
// finds a file start when it lies in one of the sections the search takes
// in and that section's items are in time order; where they are not (a
// damaged time), only running the listing itself tells.
#pragma once
#include <cstdint>
#include <vector>

struct pdp_t;

// Clusters first..last of a section the time search takes in.
struct section_span {
  uint32_t first;
  uint32_t last;
  // The search may miss files in it: it overlaps another span, its start
  // time lies after its first item's or its end time is not after its last
  // item's start, or (found by the caller) its items are out of order.
  bool doubtful;
};

// The spans of the partition's time sections a search takes in, refreshed
// as a search refreshes them, in cluster order.
std::vector<section_span> searchable_spans(pdp_t* pdp);
// A span holding clus (spans overlap where a header is damaged), or -1.
int span_of(const std::vector<section_span>& spans, uint32_t clus);

// What the time search of a listing sees of an item's start time: which
// side of each midnight it lies on (before, on, or after). The search needs
// these to grow with the cluster number across a section.
inline uint32_t listing_day_key(uint32_t start_time) {
  return ((start_time >> 17) << 1) | ((start_time & 0x1FFFF) != 0 ? 1u : 0u);
}

// A file start that lies in a span, has the index byte of a file start of
// its channel and a start time that is a date.
struct listed_candidate {
  uint32_t cluster;
  uint32_t channel;  // 0-based
  uint32_t start_time;
  bool doubtful;  // its span is doubtful
};

// The doubtful candidates that no listing of their channel shows, in
// ascending cluster order. A channel is listed on the day of each of its
// candidates and on the day after (a recording that runs past midnight
// shows there too). The search state of the partition's sections is left
// as it was, so open listings go on undisturbed.
std::vector<uint32_t> unreached_starts(pdp_t* pdp, const std::vector<listed_candidate>& candidates);
