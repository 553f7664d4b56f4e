#include "common/wall_clock.h"

namespace {
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// H. Hinnant's inverse of days_from_civil.
void civil_from_days(int64_t z, int64_t* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = year_of_era + era * 400 + (*month <= 2);
}
}  // namespace

// H. Hinnant's algorithm over 400-year eras.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int64_t wall_seconds(const wall_fields& f) {
  const int64_t month0 = static_cast<int64_t>(f.month) - 1;
  const int64_t year = f.year + floor_div(month0, 12);
  const int64_t month = month0 - floor_div(month0, 12) * 12 + 1;
  return (days_from_civil(year, month, 1) + f.day - 1) * WALL_DAY_SECONDS +
         static_cast<int64_t>(f.hour) * 3600 + static_cast<int64_t>(f.minute) * 60 + f.second;
}

wall_fields wall_fields_at(int64_t seconds) {
  const int64_t days = floor_div(seconds, WALL_DAY_SECONDS);
  const int64_t rest = seconds - days * WALL_DAY_SECONDS;
  int64_t year = 0;
  wall_fields f{};
  civil_from_days(days, &year, &f.month, &f.day);
  f.year = static_cast<int>(year);
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>(rest / 60 % 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}
