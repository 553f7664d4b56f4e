// Packed time: one 32-bit local date-time, year-2000 offset in the top bits.
#pragma once
#include <cstdint>

#include "common/packed_time.h"

int time_cmp(uint32_t a, uint32_t b);
bool time_is_zero(uint32_t t);
// A date and time that exists: month 1-12, a day of that month, hour, minute
// and second in range. A damaged item's start time may be none.
bool time_is_valid(uint32_t t);
int32_t time_to_seconds(uint32_t t);
uint32_t seconds_to_time(int32_t seconds);
int32_t time_diff(uint32_t a, uint32_t b);
uint32_t time_add(uint32_t t, int32_t seconds);
uint32_t time_now();
void print_time(uint32_t t);

// The clock behind time_now; a host (image maker, tests) may replace it.
using fs_clock_fn = uint32_t (*)();
void set_fs_clock(fs_clock_fn clock);  // nullptr restores the platform clock

// Field helpers.
uint32_t pack_time(unsigned year_offset, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second);
