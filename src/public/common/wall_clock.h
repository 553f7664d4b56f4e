// The recorder's clock is a plain wall clock with no time zone. Its dates and
// times are counted as seconds since 1970-01-01 00:00:00 as if they were UTC:
// every day has 86,400 seconds and no time is skipped or repeated, so the
// count is the same on every workstation whatever its time zone.
#pragma once
#include <cstdint>

struct wall_fields {
  int year, month, day, hour, minute, second;
};

inline constexpr int64_t WALL_DAY_SECONDS = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, month 1..12.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
// Seconds since 1970 of a wall-clock date and time. Fields out of range
// carry over (month 13 is January of the next year, day 0 the last day of
// the month before, hour 24 the next day).
int64_t wall_seconds(const wall_fields& fields);
// The date and time of a count of seconds since 1970; years up to 9999 and
// back to year 1 come out whole.
wall_fields wall_fields_at(int64_t seconds);
