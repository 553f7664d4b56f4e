// Recorder times are wall-clock times counted as if they were UTC: the same
// seconds in every host zone (TZ unset among them), daylight-saving days
// included, with days of exactly 86,400 seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "adapt/calendar_time.h"
#include "core/wall_time.h"
#include "volume/fstime.h"

namespace {
constexpr int64_t HOUR = 3600;
constexpr int64_t DAY = 24 * HOUR;

// Switches the process to a zone; nullptr leaves TZ unset (the system zone).
void use_zone(const char* tz) {
  if (tz)
    setenv("TZ", tz, 1);
  else
    unsetenv("TZ");
  tzset();
}

struct zone_case {
  const char* label;
  const char* tz;
};

void PrintTo(const zone_case& zone, std::ostream* os) { *os << zone.label; }

std::string zone_label(const ::testing::TestParamInfo<zone_case>& info) { return info.param.label; }

// glibc's timegm counts a date and time as UTC whatever TZ says.
int64_t as_utc(const civil_time& c) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  return timegm(&tm);
}

class WallClockInZone : public ::testing::TestWithParam<zone_case> {
 protected:
  void SetUp() override { use_zone(GetParam().tz); }
  void TearDown() override { use_zone("UTC"); }
};

// Every half hour of eleven years, the hours a change skips or repeats
// included, counts as the same date and time in UTC would, and goes back
// to the same fields.
TEST_P(WallClockInZone, EveryHalfHourCountsAsUtcAndGoesBack) {
  int mismatches = 0;
  for (int year = 2015; year <= 2025; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day)
        for (int half = 0; half < 48; ++half) {
          const civil_time c{year, month, day, half / 2, half % 2 ? 30 : 0, 0};
          if (!valid_civil_time(c)) continue;
          int64_t got = 0;
          ASSERT_TRUE(wall_time_of(c, &got));
          civil_time back{};
          ASSERT_TRUE(wall_civil(got, &back));
          const bool same = back.year == c.year && back.month == c.month && back.day == c.day &&
                            back.hour == c.hour && back.minute == c.minute && back.second == c.second;
          if ((got != as_utc(c) || !same) && ++mismatches <= 5) {
            char text[20];
            format_civil_time(c, text);
            ADD_FAILURE() << text << ": " << got << " instead of " << as_utc(c);
          }
        }
  EXPECT_EQ(mismatches, 0);
}

// The hours New York, Berlin and Lord Howe skip or repeat keep their own
// seconds: a day holds 86,400 of them, midnight to midnight.
TEST_P(WallClockInZone, ChangeDaysAreWholeDays) {
  const civil_time days[] = {{2024, 3, 10, 0, 0, 0},  {2024, 11, 3, 0, 0, 0}, {2024, 3, 31, 0, 0, 0},
                             {2024, 10, 27, 0, 0, 0}, {2024, 4, 7, 0, 0, 0},  {2024, 10, 6, 0, 0, 0}};
  for (const civil_time& d : days) {
    int64_t midnight = 0, two_thirty = 0, next = 0;
    ASSERT_TRUE(wall_time_of(d, &midnight));
    ASSERT_TRUE(wall_time_of({d.year, d.month, d.day, 2, 30, 0}, &two_thirty));
    next = wall_seconds({d.year, d.month, d.day + 1, 0, 0, 0});
    EXPECT_EQ(two_thirty - midnight, 2 * HOUR + 30 * 60);
    EXPECT_EQ(next - midnight, DAY);
    EXPECT_EQ(wall_midnight(two_thirty), midnight);
    EXPECT_EQ(wall_midnight(next - 1), midnight);
  }
}

// The recordings' packed times count the same way; fields out of range
// carry over (month 0 and day 0 go back, hour 25 goes on).
TEST_P(WallClockInZone, PackedTimesCarryTheirFields) {
  const struct {
    uint32_t packed;
    int64_t seconds;
  } cases[] = {
      {pack_time(24, 3, 10, 2, 30, 0), 1710037800},    // skipped in New York
      {pack_time(24, 11, 3, 1, 30, 0), 1730597400},    // repeated in New York
      {pack_time(24, 3, 31, 2, 30, 0), 1711852200},    // skipped in Berlin
      {pack_time(11, 6, 23, 23, 59, 59), 1308873599},  // 2011-06-23 23:59:59
      {pack_time(0, 1, 1, 0, 0, 0), 946684800},        // 2000-01-01 00:00:00
      {pack_time(24, 0, 0, 0, 0, 0), 1701302400},      // 2023-11-30 00:00:00
      {pack_time(12, 2, 31, 25, 61, 62), 1330740122},  // 2012-03-03 02:02:02
  };
  for (const auto& c : cases) EXPECT_EQ(packed_to_calendar(c.packed), c.seconds) << std::hex << c.packed;
}

INSTANTIATE_TEST_SUITE_P(Zones, WallClockInZone,
                         ::testing::Values(zone_case{"Unset", nullptr}, zone_case{"Utc", "UTC"},
                                           zone_case{"NewYork", "America/New_York"},
                                           zone_case{"Berlin", "Europe/Berlin"},
                                           zone_case{"Shanghai", "Asia/Shanghai"},
                                           zone_case{"LordHoweHalfHour", "Australia/Lord_Howe"},
                                           zone_case{"Chatham", "Pacific/Chatham"},
                                           zone_case{"SaoPauloMidnightChange", "America/Sao_Paulo"},
                                           zone_case{"PosixRuleCet", "CET-1CEST,M3.5.0,M10.5.0/3"}),
                         zone_label);

// Outside the years 1-9999 there are no fields to give.
TEST(WallClock, TimesOutsideTheCalendarHaveNoFields) {
  civil_time c{};
  EXPECT_TRUE(wall_civil(0, &c));
  EXPECT_EQ(c.year, 1970);
  EXPECT_FALSE(wall_civil(INT64_MAX, &c));
  EXPECT_FALSE(wall_civil(INT64_MIN, &c));
  EXPECT_FALSE(wall_civil(days_from_civil(10000, 1, 1) * DAY, &c));
  EXPECT_TRUE(wall_civil(days_from_civil(10000, 1, 1) * DAY - 1, &c));
  EXPECT_EQ(c.year, 9999);
  EXPECT_EQ(wall_midnight(-1), -DAY);
}
}  // namespace
