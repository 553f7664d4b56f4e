// Names of the pieces of multi-file images: EWF segment extensions and
// numbered raw pieces.
#include <gtest/gtest.h>

#include "segment_names.h"

namespace {
// Numbers run to 99 and then turn to letters, keeping upper or lower case. Letters carry like
// digits, so EZZ becomes FAA. An empty result means there is no successor: after ZZZ, without a
// dot, with a digit in first place, or with a short extension.
TEST(SegmentNames, NextEwfSegment) {
  const struct {
    const char* name;
    const char* next;
  } cases[] = {
      {"/cases/a.E01", "/cases/a.E02"},
      {"a.E09", "a.E10"},
      {"a.E99", "a.EAA"},
      {"a.e99", "a.eaa"},
      {"a.EAZ", "a.EBA"},
      {"a.EZZ", "a.FAA"},
      {"a.s05", "a.s06"},
      {"a.L01", "a.L02"},
      {"a.ZZZ", ""},
      {"E01", ""},
      {"a.001", ""},
      {"a.E1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(next_ewf_segment_name(c.name), c.next) << c.name;
}

// A first piece ends in 0 or 1, written with at least three digits, after a nonempty file name.
// The stem keeps its dot.
TEST(SegmentNames, FirstSplitPiece) {
  const struct {
    const char* path;
    bool first;
    const char* stem;
    uint64_t number;
    size_t width;
  } cases[] = {
      {"/cases/disk.001", true, "/cases/disk.", 1, 3},
      {"disk.000", true, "disk.", 0, 3},
      {"disk.0001", true, "disk.", 1, 4},
      {"disk.002", false, "", 0, 0},
      {"disk.01", false, "", 0, 0},
      {"disk.001a", false, "", 0, 0},
      {"/cases/.001", false, "", 0, 0},
      {"/cases.001/disk", false, "", 0, 0},
      {"disk.img", false, "", 0, 0},
  };
  for (const auto& c : cases) {
    split_raw_name name;
    ASSERT_EQ(parse_first_split_piece(c.path, &name), c.first) << c.path;
    // The parts of the name are checked only when parsing succeeded.
    if (!c.first) continue;
    EXPECT_EQ(name.stem, c.stem);
    EXPECT_EQ(name.number, c.number);
    EXPECT_EQ(name.width, c.width);
  }
}

TEST(SegmentNames, PieceNamesKeepTheirWidth) {
  split_raw_name first;
  ASSERT_TRUE(parse_first_split_piece("d/img.001", &first));
  EXPECT_EQ(split_piece_name(first, 2), "d/img.002");
  EXPECT_EQ(split_piece_name(first, 123), "d/img.123");
  // The width is a minimum, so piece 1000 grows to four digits instead of being cut.
  EXPECT_EQ(split_piece_name(first, 1000), "d/img.1000");
}
}  // namespace
