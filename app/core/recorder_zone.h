// The time zone the recorder's clock was set to, when the examiner knows it:
// an IANA name looked up in the system's zone database (tzdata), or a fixed
// offset such as "+08:00". It turns the recorder's wall-clock times (after
// the clock offset) into UTC instants, and says when a wall-clock time did
// not exist in the zone or happened twice there.
#pragma once
#include <cstdint>
#include <string>

#include "core/clock_offset.h"

struct recorder_zone {
  bool given = false;
  std::string text;            // as given
  const void* zone = nullptr;  // the database's zone, when a name was given
  int64_t fixed_seconds = 0;   // east of UTC, when a fixed offset was given
};

// Parses an IANA name known to the zone database, or "+HH:MM" / "-HH:MM";
// false with *error set otherwise.
bool parse_recorder_zone(const std::string& text, recorder_zone* out, std::string* error);

enum class wall_time_kind {
  unique,       // the wall-clock time happened once
  nonexistent,  // a change forward skipped it
  ambiguous,    // a change back repeated it
};

struct utc_reading {
  wall_time_kind kind = wall_time_kind::unique;
  int64_t first = 0;   // seconds since 1970 UTC; the first occurrence when ambiguous
  int64_t second = 0;  // the second occurrence when ambiguous
};

// The UTC instant(s) of a wall-clock time (seconds since 1970 as if UTC) in
// the zone; the zone must be given.
utc_reading utc_of_wall(const recorder_zone& zone, int64_t wall_seconds);

// "YYYY-MM-DDTHH:MM:SSZ"
std::string utc_instant_text(int64_t utc_seconds);
// The UTC of a recorder time after the clock offset, as the manifest, the
// JSON and the report show it: "2024-03-10T07:30:00Z", "nonexistent", or
// "2024-11-03T05:30:00Z (ambiguous: first) or 2024-11-03T06:30:00Z
// (ambiguous: second)". "" when no zone is given or the time is not valid.
std::string utc_text_of(const civil_time& recorder, const clock_offset& offset, const recorder_zone& zone);
// The one true UTC instant of a recorder time after the clock offset; false
// when no zone is given, or the time did not exist or happened twice.
bool true_utc_of(const civil_time& recorder, const clock_offset& offset, const recorder_zone& zone,
                 int64_t* out);
// How recorder times are read, one sentence for the report.
extern const char* const WALL_CLOCK_RULE;
