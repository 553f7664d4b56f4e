/*
 * Converts a recorder's wall-clock times to UTC. The parser fills a recorder_zone with either a
 * database zone or a fixed number of seconds; a recorder time is then corrected by the clock
 * offset, turned into wall-clock seconds and read in that zone. The reading says whether the time
 * occurred once, twice or not at all, and the two functions at the end differ in how they treat
 * that: one words each case, the other accepts only a unique instant.
 */
#include "core/recorder_zone.h"

#include <date/tz.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace {
// "+HH:MM" or "-HH:MM", hours 00-23, minutes 00-59.
bool parse_fixed_offset(const std::string& s, int64_t* out) {
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
  for (size_t i : {1, 2, 4, 5})
    if (s[i] < '0' || s[i] > '9') return false;
  const int hours = (s[1] - '0') * 10 + (s[2] - '0');
  const int minutes = (s[4] - '0') * 10 + (s[5] - '0');
  if (hours > 23 || minutes > 59) return false;
  // "-05:30" gives 5 * 3600 + 30 * 60 = 19800, stored as -19800.
  const int64_t seconds = hours * 3600 + minutes * 60;
  *out = s[0] == '-' ? -seconds : seconds;
  return true;
}

// Null means that the zone is a fixed offset. The pointer belongs to the date library's database
// and is not freed here.
const date::time_zone* zone_of(const recorder_zone& z) { return static_cast<const date::time_zone*>(z.zone); }

// The recorder time after the offset, as wall-clock seconds; false when
// either is no valid date and time.
bool corrected_wall(const civil_time& recorder, const clock_offset& offset, int64_t* out) {
  civil_time t = recorder;
  if (offset.given && !shift_civil_time(recorder, offset.seconds, &t)) return false;
  return wall_time_of(t, out);
}
}  // namespace

const char* const WALL_CLOCK_RULE =
    "Recorder times are the recorder's own wall-clock times, shown as it stored them, with no time zone: "
    "the same on every workstation, every day 86,400 seconds long. Real times add the clock offset; UTC "
    "instants read the real times in the recorder's time zone.";

bool parse_recorder_zone(const std::string& text, recorder_zone* out, std::string* error) {
  // Filled in a local and copied at the end, so *out keeps its old value when parsing fails.
  recorder_zone z;
  z.given = true;
  z.text = text;
  if (!parse_fixed_offset(text, &z.fixed_seconds)) {
    try {
      // locate_zone reports an unknown name by throwing; the catch below turns that into an error
      // text.
      z.zone = date::locate_zone(text);
    } catch (const std::exception&) {
      *error = "--recorder-zone: '" + text +
               "' is no time zone of the zone database (an IANA name such as Europe/Berlin, or +HH:MM)";
      return false;
    }
  }
  *out = z;
  return true;
}

utc_reading utc_of_wall(const recorder_zone& z, int64_t wall_seconds) {
  utc_reading r;
  const date::time_zone* zone = zone_of(z);
  if (!zone) {
    // Offsets count east of UTC, hence the subtraction: 12:00 at "+08:00" is 12:00 less 28800
    // seconds, 04:00 UTC.
    r.first = wall_seconds - z.fixed_seconds;
    return r;
  }
  const date::local_info info = zone->get_info(date::local_seconds{std::chrono::seconds{wall_seconds}});
  switch (info.result) {
    // first and second stay 0 here, which is itself a valid instant, so callers must look at kind
    // before using them.
    case date::local_info::nonexistent: r.kind = wall_time_kind::nonexistent; break;
    case date::local_info::ambiguous:
      r.kind = wall_time_kind::ambiguous;
      // info.first holds the offset before the change and info.second the one after. For 01:30 in
      // New York on 2024-11-03 these are -14400 and -18000 seconds, giving 05:30 and 06:30 UTC.
      r.first = wall_seconds - info.first.offset.count();
      r.second = wall_seconds - info.second.offset.count();
      break;
    default: r.first = wall_seconds - info.first.offset.count();
  }
  return r;
}

std::string utc_instant_text(int64_t utc_seconds) {
  const wall_fields f = wall_fields_at(utc_seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return text;
}

std::string utc_text_of(const civil_time& recorder, const clock_offset& offset, const recorder_zone& zone) {
  int64_t wall = 0;
  // given is tested first because a default zone has a null pointer and zero seconds, which
  // utc_of_wall would read as UTC.
  if (!zone.given || !corrected_wall(recorder, offset, &wall)) return "";
  const utc_reading r = utc_of_wall(zone, wall);
  switch (r.kind) {
    case wall_time_kind::nonexistent: return "nonexistent";
    case wall_time_kind::ambiguous:
      return utc_instant_text(r.first) + " (ambiguous: first) or " + utc_instant_text(r.second) +
             " (ambiguous: second)";
    default: return utc_instant_text(r.first);
  }
}

bool true_utc_of(const civil_time& recorder, const clock_offset& offset, const recorder_zone& zone,
                 int64_t* out) {
  int64_t wall = 0;
  if (!zone.given || !corrected_wall(recorder, offset, &wall)) return false;
  const utc_reading r = utc_of_wall(zone, wall);
  // A repeated time is refused rather than settled by taking its first occurrence; *out is left as
  // it was.
  if (r.kind != wall_time_kind::unique) return false;
  *out = r.first;
  return true;
}
