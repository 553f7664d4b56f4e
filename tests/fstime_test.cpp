// Packed time: conversions, comparison, arithmetic, the clock and printing.
#include <gtest/gtest.h>

#include "print_capture.h"
#include "volume/fstime.h"

namespace {
constexpr int32_t DAY = 86400;

// Hour, minute and second default to 0, so a call with three arguments is midnight. Years count
// from 2000: at(11, 5, 30) is 30 May 2011.
uint32_t at(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0) {
  return pack_time(y, mo, d, h, mi, s);
}

TEST(PackedTime, FieldsSitAtTheirBits) {
  const uint32_t t = at(11, 5, 30, 9, 0, 13);
  // The expected word is spelled out in shifts instead of taken from the getters, so that the same
  // mistake in packing and unpacking cannot cancel out.
  EXPECT_EQ(t, (11u << 26) | (5u << 22) | (30u << 17) | (9u << 12) | (0u << 6) | 13u);
  EXPECT_EQ(time_year(t), 11u);
  EXPECT_EQ(time_month(t), 5u);
  EXPECT_EQ(time_day(t), 30u);
  EXPECT_EQ(time_hour(t), 9u);
  EXPECT_EQ(time_minute(t), 0u);
  EXPECT_EQ(time_second(t), 13u);
  // Each value is one past what its field can hold. Unmasked it would spill into the next field:
  // month 16 shifted by 22 is 1 shifted by 26, one more year.
  EXPECT_EQ(at(64, 16, 32, 32, 64, 64), 0u) << "every field is masked to its width";
}

// Seconds run from midnight of at(0, 1, 1). The largest, 23376 * 86400 - 1 = 2019686399, still
// fits an int32_t.
struct seconds_case {
  uint32_t time;
  int32_t seconds;
};

class SecondsRoundTrip : public ::testing::TestWithParam<seconds_case> {};

// Only times whose fields are all in range belong here: month 0 converts like month 1 and would
// come back as a different word.
TEST_P(SecondsRoundTrip, BothDirections) {
  const seconds_case& c = GetParam();
  EXPECT_EQ(time_to_seconds(c.time), c.seconds);
  EXPECT_EQ(seconds_to_time(c.seconds), c.time);
}

// The day numbers add up by hand: four years are 366 + 3 * 365 = 1461 days, and 64 years are 16 *
// 1461 = 23376. For 30 May 2011, 2 * 1461 + 366 + 365 + 365 + 149 = 4167.
INSTANTIATE_TEST_SUITE_P(
    Dates, SecondsRoundTrip,
    ::testing::Values(seconds_case{at(0, 1, 1), 0},            // epoch
                      seconds_case{at(0, 2, 29), 59 * DAY},    // leap day of 2000
                      seconds_case{at(0, 3, 1), 60 * DAY},     // day after the leap day
                      seconds_case{at(0, 12, 31), 365 * DAY},  // last day of a leap year
                      seconds_case{at(1, 1, 1), 366 * DAY},
                      seconds_case{at(1, 12, 31), 730 * DAY},  // last day of a common year
                      seconds_case{at(2, 1, 1), 731 * DAY},    // d = 365 in a common year
                      seconds_case{at(4, 1, 1), 1461 * DAY},
                      seconds_case{at(4, 2, 29, 12), (1461 + 59) * DAY + 12 * 3600},
                      seconds_case{at(4, 3, 1), (1461 + 60) * DAY},
                      seconds_case{at(3, 12, 31, 23, 59, 59), 1461 * DAY - 1},
                      seconds_case{at(11, 5, 30, 9, 0, 13), 4167 * DAY + 9 * 3600 + 13},
                      seconds_case{at(63, 12, 31, 23, 59, 59), 23376 * DAY - 1}));  // the last time there is

TEST(PackedTime, OutOfRangeFieldsConvertAsTheRulesSay) {
  EXPECT_EQ(time_to_seconds(at(5, 0, 0)), time_to_seconds(at(5, 1, 1))) << "month 0 and day 0 count as 1";
  EXPECT_EQ(time_to_seconds(at(5, 15, 1)), time_to_seconds(at(5, 12, 1))) << "months above 12 count as 12";
  // The sum is 115443 seconds, more than a day, so the excess runs on into the next day.
  EXPECT_EQ(time_to_seconds(at(0, 1, 1, 31, 63, 63)), 31 * 3600 + 63 * 60 + 63) << "counted as they stand";
}

TEST(PackedTime, CompareIsUnsignedWordOrder) {
  const uint32_t a = at(20, 6, 1, 10, 0, 1);
  const uint32_t b = at(20, 6, 1, 10, 0, 2);
  EXPECT_EQ(time_cmp(a, b), -1);
  EXPECT_EQ(time_cmp(b, a), 1);
  EXPECT_EQ(time_cmp(a, a), 0);
  EXPECT_EQ(time_cmp(0, at(0, 1, 1)), -1) << "0 is below every set time";
  // Year 40 sets bit 31 and year 30 does not, so a signed comparison would turn this result round.
  EXPECT_EQ(time_cmp(at(40, 1, 1), at(30, 12, 31)), 1) << "the top bit of the year is not a sign";
  EXPECT_TRUE(time_is_zero(0));
  EXPECT_FALSE(time_is_zero(1));
}

TEST(PackedTime, DiffAndAdd) {
  EXPECT_EQ(time_add(at(1, 1, 1), -1), at(0, 12, 31, 23, 59, 59));
  EXPECT_EQ(time_add(at(0, 2, 28, 23, 59, 30), 31), at(0, 2, 29, 0, 0, 1));
  EXPECT_EQ(time_diff(at(1, 1, 1), at(0, 12, 31, 23, 59, 59)), 1);
  EXPECT_EQ(time_diff(at(0, 1, 1), at(0, 1, 2)), -DAY);
}

TEST(PackedTime, NoTimeBeforeTheEpoch) {
  EXPECT_EQ(seconds_to_time(-1), at(0, 1, 1));
  EXPECT_EQ(time_add(at(0, 1, 1, 0, 0, 5), -10), at(0, 1, 1));
}

TEST(PackedTime, NowComesFromTheReplaceableClock) {
  // The clock is shared by the whole process, so it has to be put back with nullptr before the
  // test ends. The checks are EXPECT, which do not leave early and skip that.
  set_fs_clock([] { return pack_time(23, 7, 4, 12, 30, 0); });
  EXPECT_EQ(time_now(), at(23, 7, 4, 12, 30, 0));
  set_fs_clock(nullptr);
  const uint32_t now = time_now();
  // The fixed clock says year 23, so 24 or more can only come from another clock.
  EXPECT_GE(time_year(now), 24u) << "the platform clock is back";
  EXPECT_GE(time_month(now), 1u);
  EXPECT_LE(time_month(now), 12u);
}

TEST(PackedTime, PrintUsesTheYearOffset) {
  print_capture out;
  print_time(at(11, 5, 30, 9, 0, 13));
  EXPECT_EQ(out.text(), "  11- 5-30  9: 0:13\n");
}
}  // namespace

// Validity is stricter than conversion: month 15 converts as December but is refused here, and so
// is the zero word.
TEST(PackedTime, OnlyDatesThatExistAreValid) {
  struct row {
    uint32_t t;
    bool valid;
  };
  const row rows[] = {
      {pack_time(24, 3, 14, 8, 0, 0), true},
      {pack_time(24, 2, 29, 23, 59, 59), true},
      {pack_time(23, 2, 29, 0, 0, 0), false},
      {pack_time(24, 4, 31, 0, 0, 0), false},
      {pack_time(24, 15, 1, 0, 0, 0), false},
      {pack_time(24, 0, 1, 0, 0, 0), false},
      {pack_time(24, 1, 0, 0, 0, 0), false},
      {pack_time(24, 1, 1, 24, 0, 0), false},
      {pack_time(24, 1, 1, 0, 60, 0), false},
      {pack_time(24, 1, 1, 0, 0, 60), false},
      {0xFFFFFFFFu, false},
      {0, false},
  };
  for (const row& r : rows) EXPECT_EQ(time_is_valid(r.t), r.valid) << std::hex << r.t;
}
