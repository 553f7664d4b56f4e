// Local wall-clock time to and from calendar seconds (since 1970-01-01 UTC)
// by the process's time zone. The zone is looked up once and kept: unlike
// mktime, no conversion touches the file system.
#pragma once
#include <cstdint>

struct local_fields {
  int year, month, day, hour, minute, second;
};

// Seconds since 1970 of a local date and time. Fields out of range carry
// over as mktime's do (day 0 is the last day of the month before, hour 24
// the next day). A time that a change to daylight saving skips counts with
// the offset before the change; a time that a change back repeats is its
// first occurrence. False when the zone cannot convert it.
bool local_to_calendar(const local_fields& local, int64_t* out);
// Local date and time of t; false when t cannot be converted.
bool calendar_to_local(int64_t t, local_fields* out);

// Looks the zone up again when TZ or /etc/localtime changed since the last
// look-up; true when it did. For hosts that run long enough to see it change.
bool local_zone_refresh();
