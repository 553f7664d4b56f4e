/*
 * Converts between calendar fields, wall-clock seconds and fixed-width text. wall_time_of and
 * parse_civil_time both pass through valid_civil_time and write *out only on success. wall_civil
 * covers more years, so fields it yields for a year before 1900 are refused by wall_time_of.
 */
#include "core/wall_time.h"

#include <cstdio>

namespace {
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}
}  // namespace

bool valid_civil_time(const civil_time& t) {
  if (t.year < 1900 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
  // Relies on the month check above, since days_in_month indexes its table with month - 1.
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return false;
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

bool wall_time_of(const civil_time& t, int64_t* out) {
  if (!valid_civil_time(t)) return false;
  *out = wall_seconds(t);
  return true;
}

bool wall_civil(int64_t t, civil_time* out) {
  static const int64_t first = days_from_civil(1, 1, 1) * WALL_DAY_SECONDS;
  static const int64_t past_last = days_from_civil(10000, 1, 1) * WALL_DAY_SECONDS;
  if (t < first || t >= past_last) return false;
  *out = wall_fields_at(t);
  return true;
}

int64_t wall_midnight(int64_t t) {
  const int64_t rest = t % WALL_DAY_SECONDS;
  // The remainder is negative before 1970: t = -1 leaves -1, so WALL_DAY_SECONDS - 1 is subtracted
  // and the result is -WALL_DAY_SECONDS, the midnight before.
  return t - (rest < 0 ? rest + WALL_DAY_SECONDS : rest);
}

void format_civil_time(const civil_time& t, char out[20]) {
  // The modulus caps the digits of each field, so the text is 19 characters and its terminator
  // just fits out[20].
  auto field = [](int v, unsigned mod) { return static_cast<unsigned>(v) % mod; };
  std::snprintf(out, 20, "%04u-%02u-%02u %02u:%02u:%02u", field(t.year, 10000), field(t.month, 100),
                field(t.day, 100), field(t.hour, 100), field(t.minute, 100), field(t.second, 100));
}

bool parse_civil_time(const char* text, civil_time* out) {
  // Exactly "DDDD-DD-DD DD:DD:DD".
  static const char shape[] = "dddd-dd-dd dd:dd:dd";
  // A text that is too short fails at its terminator, so nothing after it is read.
  for (int i = 0; shape[i]; ++i) {
    const char c = text[i];
    if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
  }
  if (text[sizeof(shape) - 1] != '\0') return false;
  auto num = [text](int at, int len) {
    int v = 0;
    for (int i = 0; i < len; ++i) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  civil_time t{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
  if (!valid_civil_time(t)) return false;
  *out = t;
  return true;
}
