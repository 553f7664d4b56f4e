// One recording found by a search walk, and the host's checked copy of it.
#pragma once
#include <cstdint>

#include "adapt/find_result_layout.h"  // find_result: the adapter's listing record

constexpr int SUSPECT_NOTE_BYTES = 224;  // the core's reason texts, NUL included
struct recovered_recording;

struct recording_entry {
  int32_t channel;  // 0-based; shown plus 1
  int32_t start_year, start_month, start_day;
  int32_t start_hour, start_minute, start_second;
  int32_t end_year, end_month, end_day;
  int32_t end_hour, end_minute, end_second;
  int32_t partition;  // 0-based
  int32_t disk;       // 0-based
  find_result result;
  // Why the recording cannot be what its listing says (the core's check);
  // empty when nothing is wrong.
  char suspect[SUSPECT_NOTE_BYTES];
  // A recording the listing no longer shows (core/recovered.h), read by its
  // cluster runs; the host keeps it alive while the entry is used.
  const recovered_recording* recovered = nullptr;
};

// A host's own copy of an entry with the state of its check box.
struct held_entry {
  recording_entry entry{};
  int32_t checked = 0;  // 0 or 1
};
