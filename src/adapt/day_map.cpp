/*
 * Collects days in a heap bitmap and gives them back in date order, a day marked twice coming out
 * once. The search keeps no state of its own: the caller passes back the day it last got.
 */
#include "adapt/day_map.h"

#include <cstring>
#include <new>

#include "volume/fstime.h"

namespace {
bool test_bit(const uint8_t* map, unsigned year, unsigned month, unsigned day) {
  unsigned word = year * DAY_MAP_MONTHS + month;
  return (map[word * 4 + day / 8] >> (day % 8)) & 1;
}
}  // namespace

uint8_t* day_map_new() {
  uint8_t* map = new uint8_t[DAY_MAP_BYTES];
  std::memset(map, 0, DAY_MAP_BYTES);
  return map;
}

void day_map_free(uint8_t* map) { delete[] map; }

void day_map_mark(uint8_t* map, uint32_t packed) {
  unsigned year = time_year(packed), month = time_month(packed), day = time_day(packed);
  // The packed fields reach 63, 15 and 31; only months 0-12 have a word.
  if (year >= DAY_MAP_YEARS || month >= DAY_MAP_MONTHS) return;
  // 2024-03-17 is word 24 * 13 + 3 = 315, so its bit is bit 1 of byte 315 * 4 + 2 = 1262.
  unsigned word = year * DAY_MAP_MONTHS + month;
  map[word * 4 + day / 8] |= static_cast<uint8_t>(1u << (day % 8));
}

bool day_map_next(const uint8_t* map, uint32_t after, bool first, uint32_t* day_out) {
  unsigned year = 0, month = 0, day = 0;
  if (!first) {
    year = time_year(after);
    month = time_month(after);
    // After day 31 this is 32, so the day loop ends at once and the search goes on with the next
    // month.
    day = time_day(after) + 1;
  }
  for (; year < DAY_MAP_YEARS; ++year, month = 0) {
    for (; month < DAY_MAP_MONTHS; ++month, day = 0) {
      for (; day < 32; ++day) {
        if (test_bit(map, year, month, day)) {
          *day_out = pack_time(year, month, day, 0, 0, 0);
          return true;
        }
      }
    }
  }
  return false;
}
