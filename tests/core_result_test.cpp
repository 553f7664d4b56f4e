// The core's results: one value and one message each, and the values the
// interface returns for them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core_result.h"

namespace {

// Expands the macro CORE_RESULT_LIST into a table of names and values, so a result added to the
// list is checked for uniqueness without an edit here, and tests the message, interface code and
// failure text that the core returns. The interface codes are written out by hand and must be
// extended along with the list.
struct listed_result {
  const char* name;
  int value;
};

// The first use keeps the identifier as text for the trace, the second becomes its number; code
// and message are dropped.
#define LISTED_RESULT(name, value, code, message) {#name, name},
constexpr listed_result LISTED[] = {CORE_RESULT_LIST(LISTED_RESULT)};
#undef LISTED_RESULT

TEST(core_result, ValuesAndMessagesAreUnique) {
  std::set<int> values;
  std::set<std::string> messages;
  for (const listed_result& r : LISTED) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(values.insert(r.value).second) << "value " << r.value << " taken twice";
    const std::string message = qv_result_message(r.value);
    EXPECT_NE(message, "unknown result");
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(messages.insert(message).second) << "message taken twice: " << message;
  }
  EXPECT_STREQ(qv_result_message(3), "unknown result");  // an interface value is no result
  // -1 does not single out an unknown value: VOL_MOUNT_FAILED maps to it as well.
  EXPECT_EQ(qv_code(3), -1);
}

// The interface's numbers, as the format's callers know them.
TEST(core_result, InterfaceValuesAreTheFormatsOwn) {
  const struct {
    int result;
    int code;
  } rows[] = {
      {CORE_OK, 0},
      {VOL_BAD_ARGUMENT, 1},
      {VOL_NOT_MOUNTED, 1},
      {VOL_TABLE_INVALID, 1},
      {VOL_WRITE_FAILED, 1},
      {VOL_READ_FAILED, 2},
      {VOL_NO_SECTOR, 4},
      {VOL_TABLE_UNREADABLE, 4},
      {VOL_NOTHING_USABLE, 7},
      {VOL_PARTITION_ERROR, 15},
      {VOL_MOUNT_FAILED, -1},
      {FILE_BAD_ARGUMENT, 1},
      {FILE_OUT_OF_RANGE, 2},
      {FILE_READ_FAILED, 3},
      {FILE_ALREADY_BAD, 3},
      {FILE_CHAIN_FULL, 3},
      {FILE_NO_SECTOR, 4},
      {FILE_WRITE_FAILED, 4},
      {FILE_CLUSTER_OUT_OF_RANGE, 5},
      {FILE_NOT_WORK_DRIVER, 5},
      {FILE_NOTHING_THERE, 6},
      {FILE_BAD_HANDLE, 11},
      {SCAN_NOT_FOUND, 3},
      {SCAN_NEW_FILE, 11},
      {SCAN_SPECIAL, 12},
      {SCAN_NO_INDEX, 13},
      {UD_AREA_UNUSABLE, 14},
      {ADAPT_NO_SUCH_PATH, -1},
  };
  // Comparing the counts makes a result added to the list without a row here fail.
  EXPECT_EQ(std::size(rows), std::size(LISTED)) << "a result without its interface value here";
  for (const auto& row : rows) EXPECT_EQ(qv_code(row.result), row.code) << qv_result_message(row.result);
}

TEST(core_result, FailureTextNamesWhatIsKnown) {
  // The range is inclusive: sector 100 with 8 sectors ends at 100 + 8 - 1 = 107. A partition or
  // disk of -1 and a count of 0 leave their part out, and 5000000000 exceeds 32 bits.
  const struct {
    core_failure failure;
    const char* text;
  } rows[] = {
      {{FILE_READ_FAILED, 0, 1, 100, 8}, "a file read failed: sectors 100..107 of disk 0, partition 1"},
      {{VOL_READ_FAILED, 2, -1, 5000000000ull, 1},
       "a sector read failed: sectors 5000000000..5000000000 of disk 2"},
      {{VOL_MOUNT_FAILED, 1, 3, 0, 0}, "the partition does not mount: disk 1, partition 3"},
      {{VOL_TABLE_INVALID, -1, -1, 0, 0}, "no valid partition table"},
  };
  for (const auto& row : rows) {
    char text[160];
    qv_failure_text(row.failure, text, sizeof text);
    EXPECT_STREQ(text, row.text);
  }
}

}  // namespace
