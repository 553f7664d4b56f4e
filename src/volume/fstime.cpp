/*
 * Converts packed 32-bit local times to second counts from the start of 2000 and back, and
 * supplies the current time through a replaceable clock. Time arithmetic goes through the second
 * count: time_diff subtracts two counts, while time_add adds in 64 bits, clamps and converts back.
 * Comparison needs no conversion, because the packed fields run from year down to second.
 */
#include "volume/fstime.h"

#include <cstdint>
#include <ctime>

#include "common/print.h"

namespace {
// Days before each month of a non-leap year, indexed by month 1..12.
constexpr int32_t DAYS_BEFORE_MONTH[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int32_t SECONDS_PER_DAY = 86400;

// Testing the offset gives the same answer as the full year, since 2000 is divisible by 400;
// offset 0 is therefore a leap year.
bool is_leap(unsigned year_offset) {
  return (year_offset % 4 == 0 && year_offset % 100 != 0) || year_offset % 400 == 0;
}

uint32_t platform_clock() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return pack_time(static_cast<unsigned>(local.tm_year + 1900 - 2000),
                   static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                   static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                   static_cast<unsigned>(local.tm_sec));
}

fs_clock_fn g_clock = platform_clock;

// Day count with 2000-01-01 as day 0. year / 4 + 1 counts the leap days up to and including this
// year, so January and February of a leap year take one back: 2000-01-01 gives 1 - 1 = 0 and
// 2001-01-01 gives 366. A month or day of 0 counts as 1, which keeps the table index in range.
int32_t day_number(uint32_t t) {
  unsigned year = time_year(t);
  unsigned month = time_month(t);
  unsigned day = time_day(t);
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  if (day == 0) day = 1;
  int32_t days = static_cast<int32_t>(365 * year + year / 4 + 1 + DAYS_BEFORE_MONTH[month] + day - 1);
  if (is_leap(year) && month <= 2) --days;
  return days;
}

// Clamps a 64-bit second count into the range seconds_to_time accepts.
int32_t clamp_seconds(int64_t seconds) {
  if (seconds < 0) return 0;
  if (seconds > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(seconds);
}
}  // namespace

uint32_t pack_time(unsigned year_offset, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second) {
  return ((year_offset & 0x3Fu) << 26) | ((month & 0xFu) << 22) | ((day & 0x1Fu) << 17) |
         ((hour & 0x1Fu) << 12) | ((minute & 0x3Fu) << 6) | (second & 0x3Fu);
}

int time_cmp(uint32_t a, uint32_t b) {
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

bool time_is_zero(uint32_t t) { return t == 0; }

bool time_is_valid(uint32_t t) {
  static constexpr unsigned DAYS_IN_MONTH[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned month = time_month(t), day = time_day(t);
  if (month < 1 || month > 12 || day < 1 || day > DAYS_IN_MONTH[month]) return false;
  // The table allows 29 days for February, so common years are refused here.
  if (month == 2 && day == 29 && !is_leap(time_year(t))) return false;
  return time_hour(t) < 24 && time_minute(t) < 60 && time_second(t) < 60;
}

int32_t time_to_seconds(uint32_t t) {
  return day_number(t) * SECONDS_PER_DAY +
         static_cast<int32_t>(time_hour(t) * 3600 + time_minute(t) * 60 + time_second(t));
}

uint32_t seconds_to_time(int32_t seconds) {
  // A negative count has no date after 2000-01-01; it is taken as that moment.
  if (seconds < 0) seconds = 0;
  int32_t d = seconds / SECONDS_PER_DAY;
  int32_t r = seconds % SECONDS_PER_DAY;
  unsigned year = 0;
  while (d > 365) {
    d -= is_leap(year) ? 366 : 365;
    ++year;
  }
  unsigned month = 1;
  unsigned day = 0;
  // The loop stops at 365 because that day is 31 December in a leap year but 1 January of the next
  // year otherwise.
  if (d == 365) {
    if (is_leap(year)) {
      month = 12;
      day = 31;
    } else {
      ++year;
      day = 1;
    }
  } else {
    for (month = 1; month <= 12; ++month) {
      // The month table has no 29 February. In a leap year day 59 is that date, and later days
      // move down by one to fit the table: day 60 becomes 59, which is 1 March.
      if (month == 3 && is_leap(year)) {
        if (d == 59) {
          month = 2;
          day = 29;
          break;
        }
        --d;
      }
      if (month == 12 || d < DAYS_BEFORE_MONTH[month + 1]) {
        day = static_cast<unsigned>(d - DAYS_BEFORE_MONTH[month] + 1);
        break;
      }
    }
  }
  return pack_time(year, month, day, static_cast<unsigned>(r / 3600), static_cast<unsigned>(r % 3600 / 60),
                   static_cast<unsigned>(r % 60));
}

int32_t time_diff(uint32_t a, uint32_t b) { return time_to_seconds(a) - time_to_seconds(b); }

uint32_t time_add(uint32_t t, int32_t seconds) {
  // The sum is formed in 64 bits so that it cannot overflow before it is clamped.
  return seconds_to_time(clamp_seconds(static_cast<int64_t>(time_to_seconds(t)) + seconds));
}

uint32_t time_now() { return g_clock(); }

void set_fs_clock(fs_clock_fn clock) { g_clock = clock ? clock : platform_clock; }

void print_time(uint32_t t) {
  fs_print("%4d-%2d-%2d %2d:%2d:%2d\n", time_year(t), time_month(t), time_day(t), time_hour(t),
           time_minute(t), time_second(t));
}
