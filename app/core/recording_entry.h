// One recording found by a search walk, and the host's checked copy of it.
#pragma once
#include <cstdint>

#include "adapt/find_result_layout.h"  // find_result: the adapter's listing record

struct RecordingEntry {
  int32_t channel;  // 0-based; shown plus 1
  int32_t start_year, start_month, start_day;
  int32_t start_hour, start_minute, start_second;
  int32_t end_year, end_month, end_day;
  int32_t end_hour, end_minute, end_second;
  int32_t partition;  // 0-based
  int32_t disk;       // 0-based
  find_result result;
};

// A host's own copy of an entry with the state of its check box.
struct HeldEntry {
  RecordingEntry entry{};
  int32_t checked = 0;  // 0 or 1
};
