// Day bitmap of a day listing: 64 years x 13 months of 32-bit words, bit d
// of word year * 13 + month set when a file starts on day d. Kept as bytes
// (word w, bit d at byte w * 4 + d / 8) in the file record's day_map.
#pragma once
#include <cstdint>

constexpr int DAY_MAP_YEARS = 64;
constexpr int DAY_MAP_MONTHS = 13;
constexpr int DAY_MAP_BYTES = DAY_MAP_YEARS * DAY_MAP_MONTHS * 4;  // 3,328

// Zeroed bitmap from the heap.
uint8_t* day_map_new();
void day_map_free(uint8_t* map);
// Marks the day of a packed time; a month above 12 or a day above 31 lies
// outside the bitmap and is skipped.
void day_map_mark(uint8_t* map, uint32_t packed);
// First marked day after the packed day `after` (from the beginning when
// first is set), as its packed time at 00:00:00; false when there is none.
bool day_map_next(const uint8_t* map, uint32_t after, bool first, uint32_t* day_out);
