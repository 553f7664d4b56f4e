// Local calendar dates and times (seconds since 1970) without toolkit types.
#pragma once
#include <cstdint>

#include "common/local_zone.h"

using civil_time = local_fields;

// Year 1900 or later, month 1-12, a day the month has, hour 0-23,
// minute and second 0-59.
bool valid_civil_time(const civil_time& t);
// Local calendar time of a date and time of day (daylight saving as
// local_to_calendar decides it); false when the fields are not valid.
bool local_time_of(const civil_time& t, int64_t* out);
// Local date and time of a calendar time; false when it cannot be converted.
bool local_civil(int64_t t, civil_time* out);
// Local midnight of the day t lies in; false when t cannot be converted.
bool local_midnight(int64_t t, int64_t* out);
// Local midnight of the day after the day of midnight m. Whole calendar
// days, so a change of daylight saving neither skips nor repeats a day.
bool next_local_midnight(int64_t m, int64_t* out);
// "YYYY-MM-DD HH:MM:SS"
void format_civil_time(const civil_time& t, char out[20]);
// Parses "YYYY-MM-DD HH:MM:SS" exactly; false when malformed or invalid.
bool parse_civil_time(const char* text, civil_time* out);
