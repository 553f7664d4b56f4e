// The recorder clock offset: both ways of giving it, its refusals, and the
// corrected wall-clock time across midnight, month and year ends.
#include <gtest/gtest.h>

#include <string>

#include "core/clock_offset.h"

namespace {
// Checks clock offsets with tables of cases: one table goes through parse_clock_offset, the other
// through corrected_text, and a plain test covers format_offset. The sign means the same
// throughout: the offset is added to the recorder's time to give real time, so a recorder that
// runs behind has a positive one. The label of each row becomes part of its test's name.
struct parse_case {
  const char* label;
  const char* text;
  bool ok;
  // Compared only when ok is true.
  int64_t seconds;
};

class ClockOffsetParse : public testing::TestWithParam<parse_case> {};

TEST_P(ClockOffsetParse, GivesTheOffsetOrRefuses) {
  const parse_case& c = GetParam();
  clock_offset offset;
  std::string error;
  ASSERT_EQ(parse_clock_offset(c.text, &offset, &error), c.ok) << error;
  if (!c.ok) {
    EXPECT_FALSE(error.empty());
    // A refusal must not leave an offset that looks given.
    EXPECT_FALSE(offset.given);
    return;
  }
  EXPECT_TRUE(offset.given);
  EXPECT_EQ(offset.seconds, c.seconds);
  // The text is kept as it was typed, not formatted anew from the seconds.
  EXPECT_EQ(offset.text, c.text);
}

// +01:02:03 is 3600 + 120 + 3 = 3723. A pair is recorder time, then real time: 10:00:00=10:01:30
// gives 90. From 2024 to 2031 there are 7 years of 365 days and the leap days of 2024 and 2028,
// 2557 in all. Labels must be unique and made of letters, digits and underscores, as GoogleTest
// requires for names.
INSTANTIATE_TEST_SUITE_P(
    Forms, ClockOffsetParse,
    testing::Values(
        parse_case{"plus", "+01:02:03", true, 3723}, parse_case{"minus", "-00:00:30", true, -30},
        parse_case{"zero", "+00:00:00", true, 0},
        parse_case{"many_hours", "+8760:00:00", true, 8760LL * 3600},
        parse_case{"pair_behind", "2024-03-14 10:00:00=2024-03-14 10:01:30", true, 90},
        parse_case{"pair_ahead", "2024-03-14 10:00:00=2024-03-14 09:58:30", true, -90},
        parse_case{"pair_over_midnight", "2024-03-14 23:59:00=2024-03-15 00:04:00", true, 300},
        parse_case{"pair_over_leap_day", "2024-02-28 12:00:00=2024-03-01 12:00:00", true, 2 * 86400},
        parse_case{"pair_years_back", "2031-01-01 00:00:00=2024-01-01 00:00:00", true, -2557LL * 86400},
        parse_case{"no_sign", "01:00:00", false, 0}, parse_case{"minutes_60", "+00:60:00", false, 0},
        parse_case{"seconds_60", "+00:00:60", false, 0}, parse_case{"short_minutes", "+01:2:03", false, 0},
        parse_case{"trailing", "+01:02:03x", false, 0}, parse_case{"no_hours", "+:02:03", false, 0},
        parse_case{"empty", "", false, 0},
        parse_case{"pair_bad_date", "2024-02-30 10:00:00=2024-03-01 10:00:00", false, 0},
        parse_case{"pair_one_side", "2024-03-14 10:00:00=", false, 0},
        parse_case{"pair_no_seconds", "2024-03-14 10:00=2024-03-14 10:01", false, 0}),
    [](const testing::TestParamInfo<parse_case>& info) { return info.param.label; });

struct shift_case {
  const char* label;
  civil_time recorder;
  int64_t seconds;
  const char* real;
};

class ClockOffsetShift : public testing::TestWithParam<shift_case> {};

TEST_P(ClockOffsetShift, GivesTheWallClockTime) {
  const shift_case& c = GetParam();
  // Filled in by hand, so a fault in parsing cannot show up here.
  clock_offset offset;
  offset.given = true;
  offset.seconds = c.seconds;
  EXPECT_EQ(corrected_text(c.recorder, offset), c.real);
}

// 08:00:00 less 3723 seconds is 06:57:57. An hour after 23:00 on 28 February is the 29th in 2024
// but 1 March in 2023.
INSTANTIATE_TEST_SUITE_P(
    Times, ClockOffsetShift,
    testing::Values(shift_case{"forward", {2024, 3, 14, 8, 0, 0}, 90, "2024-03-14 08:01:30"},
                    shift_case{"back", {2024, 3, 14, 8, 0, 0}, -3723, "2024-03-14 06:57:57"},
                    shift_case{"over_midnight", {2024, 3, 14, 23, 50, 0}, 1200, "2024-03-15 00:10:00"},
                    shift_case{"back_over_midnight", {2024, 3, 15, 0, 5, 0}, -600, "2024-03-14 23:55:00"},
                    shift_case{"back_over_new_year", {2024, 1, 1, 0, 0, 10}, -20, "2023-12-31 23:59:50"},
                    shift_case{"onto_leap_day", {2024, 2, 28, 23, 0, 0}, 3600, "2024-02-29 00:00:00"},
                    shift_case{
                        "past_non_leap_february", {2023, 2, 28, 23, 0, 0}, 3600, "2023-03-01 00:00:00"},
                    shift_case{"years", {2031, 1, 1, 0, 0, 0}, -2557LL * 86400, "2024-01-01 00:00:00"},
                    shift_case{"before_1900", {1900, 1, 1, 0, 0, 0}, -1, ""},
                    shift_case{"invalid_input", {2024, 13, 1, 0, 0, 0}, 0, ""}),
    [](const testing::TestParamInfo<shift_case>& info) { return info.param.label; });

// The sign stands once in front and the parts are of the absolute value: -90 is one minute thirty.
// Hours are not cut to two digits or turned into days.
TEST(ClockOffset, FormatsBothSigns) {
  EXPECT_EQ(format_offset(3723), "+01:02:03");
  EXPECT_EQ(format_offset(-90), "-00:01:30");
  EXPECT_EQ(format_offset(0), "+00:00:00");
  EXPECT_EQ(format_offset(8760LL * 3600), "+8760:00:00");
}
}  // namespace
