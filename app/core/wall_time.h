// The recorder's wall-clock dates and times (seconds since 1970 counted as
// if they were UTC, see common/wall_clock.h) without toolkit types.
#pragma once
#include <cstdint>

#include "common/wall_clock.h"

using civil_time = wall_fields;

// Year 1900 or later, month 1-12, a day the month has, hour 0-23,
// minute and second 0-59.
bool valid_civil_time(const civil_time& t);
// Wall-clock seconds of a date and time of day; false when the fields are
// not valid.
bool wall_time_of(const civil_time& t, int64_t* out);
// Date and time of wall-clock seconds; false outside the years 1-9999.
bool wall_civil(int64_t t, civil_time* out);
// Midnight of the day t lies in; the next day starts WALL_DAY_SECONDS later.
int64_t wall_midnight(int64_t t);
// "YYYY-MM-DD HH:MM:SS"
void format_civil_time(const civil_time& t, char out[20]);
// Parses "YYYY-MM-DD HH:MM:SS" exactly; false when malformed or invalid.
bool parse_civil_time(const char* text, civil_time* out);
