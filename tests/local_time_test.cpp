// Local time conversions in several zones (TZ unset among them) against the
// platform's mktime and localtime_r, across daylight-saving days.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "adapt/calendar_time.h"
#include "core/local_time.h"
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
  local_zone_refresh();
}

struct zone_case {
  const char* label;
  const char* tz;
};

void PrintTo(const zone_case& zone, std::ostream* os) { *os << zone.label; }

std::string zone_label(const ::testing::TestParamInfo<zone_case>& info) { return info.param.label; }

bool shows(int64_t t, const civil_time& c) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  return localtime_r(&tt, &tm) && tm.tm_year == c.year - 1900 && tm.tm_mon == c.month - 1 &&
         tm.tm_mday == c.day && tm.tm_hour == c.hour && tm.tm_min == c.minute && tm.tm_sec == c.second;
}

// What the platform says a local time is: mktime's instant, or the earlier
// one when a change back repeats the time (mktime may pick either).
int64_t platform_expected(const civil_time& c) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;
  const int64_t t = std::mktime(&tm);
  for (const int64_t shift : {HOUR / 2, HOUR})
    if (shows(t, c) && shows(t - shift, c)) return t - shift;
  return t;
}

class LocalTimeInZone : public ::testing::TestWithParam<zone_case> {
 protected:
  void SetUp() override { use_zone(GetParam().tz); }
  void TearDown() override { use_zone("UTC"); }
};

// Every half hour of eleven years, daylight-saving days included.
TEST_P(LocalTimeInZone, EveryHalfHourMatchesThePlatform) {
  int mismatches = 0;
  for (int year = 2015; year <= 2025; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day)
        for (int half = 0; half < 48; ++half) {
          const civil_time c{year, month, day, half / 2, half % 2 ? 30 : 0, 0};
          if (!valid_civil_time(c)) continue;
          int64_t got = 0;
          ASSERT_TRUE(local_time_of(c, &got));
          const int64_t want = platform_expected(c);
          if (got != want && ++mismatches <= 5) {
            char text[20];
            format_civil_time(c, text);
            ADD_FAILURE() << text << ": " << got << " instead of " << want;
          }
        }
  EXPECT_EQ(mismatches, 0);
}

// Midnight after midnight: whole days of 23, 24 or 25 hours (half an hour
// less or more where the change is half an hour), none skipped or repeated.
TEST_P(LocalTimeInZone, DaysFollowOneAnother) {
  int64_t midnight = 0;
  ASSERT_TRUE(local_time_of({2015, 1, 1, 0, 0, 0}, &midnight));
  civil_time previous{};
  ASSERT_TRUE(local_civil(midnight, &previous));
  for (int i = 0; i < 11 * 366; ++i) {
    int64_t next = 0;
    ASSERT_TRUE(next_local_midnight(midnight, &next));
    const int64_t length = next - midnight;
    EXPECT_TRUE(length == DAY || (length >= DAY - HOUR && length <= DAY + HOUR)) << length;
    civil_time c{};
    ASSERT_TRUE(local_civil(next, &c));
    int64_t day_start = 0;
    ASSERT_TRUE(local_midnight(next + HOUR, &day_start));
    EXPECT_EQ(day_start, next) << "midnight of the day it starts";
    const bool next_day = (c.day == previous.day + 1 && c.month == previous.month) ||
                          (c.day == 1 &&
                           (c.month == previous.month + 1 || (c.month == 1 && previous.month == 12)));
    EXPECT_TRUE(next_day) << c.year << "-" << c.month << "-" << c.day;
    midnight = next;
    previous = c;
  }
}

// Every instant of a year, hour by hour and around each change, converts to
// its local fields and back; the second of two repeated hours goes back to
// the first.
TEST_P(LocalTimeInZone, InstantsGoBackToThemselves) {
  int64_t t = 0;
  ASSERT_TRUE(local_time_of({2024, 1, 1, 0, 0, 0}, &t));
  for (const int64_t end = t + 366 * DAY; t < end; t += HOUR / 4) {
    civil_time c{};
    ASSERT_TRUE(local_civil(t, &c));
    int64_t back = 0;
    ASSERT_TRUE(local_time_of(c, &back));
    if (back != t) {
      EXPECT_LT(back, t) << "only a repeated time maps elsewhere, to its first occurrence";
      civil_time first{};
      ASSERT_TRUE(local_civil(back, &first));
      EXPECT_EQ(first.hour, c.hour);
      EXPECT_EQ(first.minute, c.minute);
    }
  }
}

// The recordings' packed times follow the same rules; out-of-range fields
// carry over as they did through mktime (month 0 and day 0 go back).
TEST_P(LocalTimeInZone, PackedTimesCarryTheirFields) {
  const struct {
    uint32_t packed;
    civil_time local;
  } cases[] = {
      {pack_time(24, 3, 31, 2, 30, 0), {2024, 3, 31, 2, 30, 0}},
      {pack_time(24, 10, 27, 2, 30, 0), {2024, 10, 27, 2, 30, 0}},
      {pack_time(11, 6, 23, 23, 59, 59), {2011, 6, 23, 23, 59, 59}},
      {pack_time(0, 1, 1, 0, 0, 0), {2000, 1, 1, 0, 0, 0}},
      {pack_time(24, 0, 0, 0, 0, 0), {2023, 11, 30, 0, 0, 0}},
      {pack_time(12, 2, 31, 25, 61, 62), {2012, 3, 3, 2, 2, 2}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(packed_to_calendar(c.packed), platform_expected(c.local)) << std::hex << c.packed;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeInZone,
    ::testing::Values(zone_case{"Unset", nullptr}, zone_case{"Utc", "UTC"},
                      zone_case{"Berlin", "Europe/Berlin"}, zone_case{"NewYork", "America/New_York"},
                      zone_case{"Sydney", "Australia/Sydney"},
                      zone_case{"LordHoweHalfHour", "Australia/Lord_Howe"},
                      zone_case{"SaoPauloMidnightChange", "America/Sao_Paulo"},
                      zone_case{"Kolkata", "Asia/Kolkata"},
                      zone_case{"PosixRuleCet", "CET-1CEST,M3.5.0,M10.5.0/3"},
                      zone_case{"PosixRuleMidnightChange", "<-03>3<-02>,M10.3.0/0,M2.3.0/0"}),
    zone_label);

// mktime's answer for a repeated hour depends on the conversion made before
// it; ours is always the first occurrence.
TEST(LocalTime, RepeatedHourDoesNotDependOnTheCallBefore) {
  use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  int64_t after_summer = 0, after_winter = 0, unused = 0;
  ASSERT_TRUE(local_time_of({2024, 7, 1, 12, 0, 0}, &unused));
  ASSERT_TRUE(local_time_of({2024, 10, 27, 2, 30, 0}, &after_summer));
  ASSERT_TRUE(local_time_of({2024, 12, 1, 12, 0, 0}, &unused));
  ASSERT_TRUE(local_time_of({2024, 10, 27, 2, 30, 0}, &after_winter));
  EXPECT_EQ(after_summer, after_winter);
  EXPECT_EQ(after_summer, 1729989000) << "02:30 CEST, 00:30 UTC";
  int64_t skipped = 0;
  ASSERT_TRUE(local_time_of({2024, 3, 31, 2, 30, 0}, &skipped));
  EXPECT_EQ(skipped, 1711848600) << "02:30 counted as CET: 01:30 UTC, shown as 03:30";
  use_zone("UTC");
}

// The zone is looked up once; a change of TZ counts only after a refresh,
// and a refresh without a change looks nothing up.
TEST(LocalTime, ZoneIsKeptUntilARefreshSeesItChange) {
  use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_FALSE(local_zone_refresh());
  int64_t berlin = 0, kept = 0, new_york = 0;
  ASSERT_TRUE(local_time_of({2024, 7, 1, 12, 0, 0}, &berlin));
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  ASSERT_TRUE(local_time_of({2024, 7, 1, 12, 0, 0}, &kept));
  EXPECT_EQ(kept, berlin);
  EXPECT_TRUE(local_zone_refresh());
  ASSERT_TRUE(local_time_of({2024, 7, 1, 12, 0, 0}, &new_york));
  EXPECT_EQ(new_york - berlin, 6 * HOUR);
  EXPECT_FALSE(local_zone_refresh());
  use_zone("UTC");
}
}  // namespace
