// The recorder's time zone: names from the system's zone database and fixed
// offsets, the UTC instants of wall-clock times on the days each zone's
// clocks change, and the marks for times a change skipped or repeated.
#include <gtest/gtest.h>

#include <string>

#include "core/recorder_zone.h"

namespace {
recorder_zone zone_of(const std::string& text) {
  recorder_zone z;
  std::string error;
  EXPECT_TRUE(parse_recorder_zone(text, &z, &error)) << error;
  return z;
}

TEST(RecorderZone, TakesZoneNamesAndFixedOffsetsOnly) {
  for (const char* good :
       {"America/New_York", "Europe/Berlin", "UTC", "Pacific/Chatham", "+08:00", "-03:30", "+00:00"}) {
    recorder_zone z;
    std::string error;
    EXPECT_TRUE(parse_recorder_zone(good, &z, &error)) << good << ": " << error;
    EXPECT_TRUE(z.given);
    EXPECT_EQ(z.text, good);
  }
  for (const char* bad : {"", "Nowhere/Land", "../../etc/passwd", "/etc/localtime", "america/new_york",
                          "+8:00", "+08:60", "+24:00", "08:00", "+08:00:00", "EST5EDT,M3.2.0,M11.1.0"}) {
    recorder_zone z;
    std::string error;
    EXPECT_FALSE(parse_recorder_zone(bad, &z, &error)) << bad;
    EXPECT_NE(error.find("--recorder-zone"), std::string::npos) << bad;
  }
}

// Wall-clock times inside and around the changed hours of 2024, as seconds
// counted as if UTC, with what the zone database says of each.
TEST(RecorderZone, ChangeDaysGiveTheirInstantsAndMarks) {
  const struct {
    const char* zone;
    const char* wall;
    const char* utc;
  } cases[] = {
      {"America/New_York", "2024-03-10 01:59:59", "2024-03-10T06:59:59Z"},
      {"America/New_York", "2024-03-10 02:30:00", "nonexistent"},
      {"America/New_York", "2024-03-10 03:00:00", "2024-03-10T07:00:00Z"},
      {"America/New_York", "2024-11-03 00:59:59", "2024-11-03T04:59:59Z"},
      {"America/New_York", "2024-11-03 01:30:00",
       "2024-11-03T05:30:00Z (ambiguous: first) or 2024-11-03T06:30:00Z (ambiguous: second)"},
      {"America/New_York", "2024-11-03 02:00:00", "2024-11-03T07:00:00Z"},
      {"Europe/Berlin", "2024-03-31 02:30:00", "nonexistent"},
      {"Europe/Berlin", "2024-10-27 02:30:00",
       "2024-10-27T00:30:00Z (ambiguous: first) or 2024-10-27T01:30:00Z (ambiguous: second)"},
      {"Europe/Berlin", "2024-07-01 12:00:00", "2024-07-01T10:00:00Z"},
      {"Asia/Shanghai", "2024-03-10 02:30:00", "2024-03-09T18:30:00Z"},
      {"Australia/Lord_Howe", "2024-10-06 02:10:00", "nonexistent"},
      {"Australia/Lord_Howe", "2024-10-06 02:30:00", "2024-10-05T15:30:00Z"},
      {"Australia/Lord_Howe", "2024-04-07 01:40:00",
       "2024-04-06T14:40:00Z (ambiguous: first) or 2024-04-06T15:10:00Z (ambiguous: second)"},
      {"Pacific/Chatham", "2024-09-29 03:00:00", "nonexistent"},
      {"Pacific/Chatham", "2024-04-07 03:00:00",
       "2024-04-06T13:15:00Z (ambiguous: first) or 2024-04-06T14:15:00Z (ambiguous: second)"},
      {"UTC", "2024-03-10 02:30:00", "2024-03-10T02:30:00Z"},
      {"+08:00", "2024-03-10 02:30:00", "2024-03-09T18:30:00Z"},
      {"-03:30", "2024-12-31 22:00:00", "2025-01-01T01:30:00Z"},
  };
  for (const auto& c : cases) {
    civil_time t{};
    ASSERT_TRUE(parse_civil_time(c.wall, &t));
    EXPECT_EQ(utc_text_of(t, {}, zone_of(c.zone)), c.utc) << c.zone << " " << c.wall;
  }
}

// The clock offset comes first: a recorder an hour slow shows 02:30 on the
// day New York skipped it, when it was really 03:30 EDT.
TEST(RecorderZone, InstantsAreOfTheCorrectedTime) {
  const recorder_zone new_york = zone_of("America/New_York");
  clock_offset slow;
  std::string error;
  ASSERT_TRUE(parse_clock_offset("+01:00:00", &slow, &error));
  const civil_time t{2024, 3, 10, 2, 30, 0};
  EXPECT_EQ(utc_text_of(t, {}, new_york), "nonexistent");
  EXPECT_EQ(utc_text_of(t, slow, new_york), "2024-03-10T07:30:00Z");
  int64_t utc = 0;
  EXPECT_FALSE(true_utc_of(t, {}, new_york, &utc));
  ASSERT_TRUE(true_utc_of(t, slow, new_york, &utc));
  EXPECT_EQ(utc, 1710055800);
  EXPECT_FALSE(true_utc_of({2024, 11, 3, 1, 30, 0}, {}, new_york, &utc)) << "happened twice";
}

TEST(RecorderZone, NothingIsUtcWithoutAZone) {
  int64_t utc = 0;
  EXPECT_EQ(utc_text_of({2024, 3, 10, 12, 0, 0}, {}, recorder_zone{}), "");
  EXPECT_FALSE(true_utc_of({2024, 3, 10, 12, 0, 0}, {}, recorder_zone{}, &utc));
  EXPECT_EQ(utc_text_of({2024, 2, 30, 12, 0, 0}, {}, zone_of("UTC")), "") << "no such day";
}
}  // namespace
