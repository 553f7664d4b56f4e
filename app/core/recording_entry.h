// One recording found by a search walk, and the host's checked copy of it.
#pragma once
#include <cstdint>

constexpr int FIND_RESULT_BYTES = 128;  // the adapter's listing record
constexpr int FIND_NAME_BYTES = 112;

// The adapter's listing record, decoded.
struct FindResult {
  char name[FIND_NAME_BYTES];  // always NUL-terminated once decoded
  int64_t start;               // real start, calendar seconds since 1970
  uint64_t size;               // bytes of the recording's stream
};

// Decodes the 128-byte record; the name is cut at its first NUL or at 111
// characters.
FindResult DecodeFindResult(const uint8_t raw[FIND_RESULT_BYTES]);

struct recovered_recording;

struct RecordingEntry {
  int32_t channel;  // 0-based; shown plus 1
  int32_t start_year, start_month, start_day;
  int32_t start_hour, start_minute, start_second;
  int32_t end_year, end_month, end_day;
  int32_t end_hour, end_minute, end_second;
  int32_t partition;  // 0-based
  int32_t disk;       // 0-based
  FindResult result;
  // A recording the listing no longer shows (core/recovered.h), read by its
  // cluster runs; the host keeps it alive while the entry is used.
  const recovered_recording* recovered = nullptr;
};

// A host's own copy of an entry with the state of its check box.
struct HeldEntry {
  RecordingEntry entry{};
  int32_t checked = 0;  // 0 or 1
};
