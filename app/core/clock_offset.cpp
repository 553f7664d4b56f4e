/*
 * Parses the clock offset in its two forms, prints it, and applies it to recorder times. Both
 * forms end as one signed count of seconds, which shift_civil_time adds to a wall-clock time and
 * corrected_text turns into text. Results go out through pointers that are written only on
 * success, so a failed call leaves the caller's earlier value in place.
 */
#include "core/clock_offset.h"

#include <cstdio>

namespace {
// The range is checked against the length first, so callers may ask past the end of s and get
// false.
bool digits(const std::string& s, size_t at, size_t len) {
  if (at + len > s.size()) return false;
  for (size_t i = at; i < at + len; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "+H..H:MM:SS" with one to six hour digits.
bool parse_signed_form(const std::string& s, int64_t* out) {
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
  const size_t colon = s.find(':');
  // The sign sits at 0, so a colon at 2 to 7 leaves one to six hour digits.
  if (colon == std::string::npos || colon < 2 || colon > 7 || !digits(s, 1, colon - 1)) return false;
  // The exact length is tested first, which keeps the index colon + 3 inside the string and rules
  // out trailing text.
  if (s.size() != colon + 6 || s[colon + 3] != ':' || !digits(s, colon + 1, 2) || !digits(s, colon + 4, 2))
    return false;
  // Six digits reach 999999 hours, about 3.6 billion seconds, which needs 64 bits.
  const int64_t hours = std::stoll(s.substr(1, colon - 1));
  const int minutes = std::stoi(s.substr(colon + 1, 2));
  const int secs = std::stoi(s.substr(colon + 4, 2));
  if (minutes > 59 || secs > 59) return false;
  const int64_t total = hours * 3600 + minutes * 60 + secs;
  *out = s[0] == '-' ? -total : total;
  return true;
}
}  // namespace

bool parse_clock_offset(const std::string& text, clock_offset* out, std::string* error,
                        translate_fn translate) {
  clock_offset result;
  result.given = true;
  result.text = text;
  // An equals sign anywhere selects the two-time form; its parts are split at the first one.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    if (!parse_signed_form(text, &result.seconds)) {
      *error = translate ? fill_text(translate,
                                     "The clock offset takes +HH:MM:SS or -HH:MM:SS, or the recorder's time "
                                     "and the real time joined by an equals sign",
                                     {})
                         : "--clock-offset takes +HH:MM:SS, -HH:MM:SS or \"RECORDER_TIME=REAL_TIME\"";
      return false;
    }
  } else {
    civil_time recorder{}, real{};
    if (!parse_civil_time(text.substr(0, equals).c_str(), &recorder) ||
        !parse_civil_time(text.substr(equals + 1).c_str(), &real)) {
      *error = translate ? fill_text(translate,
                                     "The recorder's time and the real time of the clock offset each take "
                                     "YYYY-MM-DD HH:MM:SS",
                                     {})
                         : "--clock-offset: RECORDER_TIME=REAL_TIME takes two \"YYYY-MM-DD HH:MM:SS\"";
      return false;
    }
    // Recorder 12:00:00 and real 12:05:30 on the same day give +330; a recorder that runs ahead
    // gives a negative offset.
    result.seconds = wall_seconds(real) - wall_seconds(recorder);
  }
  *out = result;
  return true;
}

std::string format_offset(int64_t seconds) {
  // Negating as unsigned keeps the lowest int64_t value from overflowing. For -3723 the magnitude
  // is 3723, printed as "-01:02:03".
  const uint64_t magnitude = seconds < 0 ? 0 - static_cast<uint64_t>(seconds)
                                         : static_cast<uint64_t>(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%c%02llu:%02llu:%02llu", seconds < 0 ? '-' : '+',
                static_cast<unsigned long long>(magnitude / 3600),
                static_cast<unsigned long long>(magnitude / 60 % 60),
                static_cast<unsigned long long>(magnitude % 60));
  return text;
}

bool shift_civil_time(const civil_time& t, int64_t seconds, civil_time* out) {
  if (!valid_civil_time(t)) return false;
  civil_time r{};
  // The sum is checked again because a valid time can be shifted out of the accepted years.
  if (!wall_civil(wall_seconds(t) + seconds, &r) || !valid_civil_time(r)) return false;
  *out = r;
  return true;
}

std::string corrected_text(const civil_time& t, const clock_offset& offset) {
  civil_time shifted{};
  if (!shift_civil_time(t, offset.seconds, &shifted)) return "";
  // 19 characters and the terminating zero.
  char text[20];
  format_civil_time(shifted, text);
  return text;
}
