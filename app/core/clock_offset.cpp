#include "core/clock_offset.h"

#include <cstdio>

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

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
  if (colon == std::string::npos || colon < 2 || colon > 7 || !digits(s, 1, colon - 1)) return false;
  if (s.size() != colon + 6 || s[colon + 3] != ':' || !digits(s, colon + 1, 2) || !digits(s, colon + 4, 2))
    return false;
  const int64_t hours = std::stoll(s.substr(1, colon - 1));
  const int minutes = std::stoi(s.substr(colon + 1, 2));
  const int secs = std::stoi(s.substr(colon + 4, 2));
  if (minutes > 59 || secs > 59) return false;
  const int64_t total = hours * 3600 + minutes * 60 + secs;
  *out = s[0] == '-' ? -total : total;
  return true;
}
}  // namespace

int64_t wall_seconds(const civil_time& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

civil_time wall_civil(int64_t seconds) {
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  civil_time t{};
  civil_from_days(days, &t.year, &t.month, &t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool parse_clock_offset(const std::string& text, clock_offset* out, std::string* error,
                        translate_fn translate) {
  clock_offset result;
  result.given = true;
  result.text = text;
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
    result.seconds = wall_seconds(real) - wall_seconds(recorder);
  }
  *out = result;
  return true;
}

std::string format_offset(int64_t seconds) {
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
  const civil_time r = wall_civil(wall_seconds(t) + seconds);
  if (!valid_civil_time(r)) return false;
  *out = r;
  return true;
}

std::string corrected_text(const civil_time& t, const clock_offset& offset) {
  civil_time shifted{};
  if (!shift_civil_time(t, offset.seconds, &shifted)) return "";
  char text[20];
  format_civil_time(shifted, text);
  return text;
}
