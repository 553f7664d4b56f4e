/*
 * Converts between a partition's state and its 300-byte work-directory record. Building copies
 * header words, type and error flag and adds times from the driver information. Applying stores
 * the same header fields back, but the times are not stored: they only decide whether the work
 * partition is switched. That decision comes after the header has been saved, or found unchanged.
 */
#include "adapt/work_dir.h"

#include <cstring>

#include "adapt/adapt_result.h"
#include "adapt/work_dir_layout.h"
#include "common/le.h"
#include "qv.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace wd = work_dir_layout;

namespace {

// Driver information words behind the first six time records.
constexpr int TIME_WORDS[6] = {3, 4, 3, 4, 6, 7};

// A packed zero becomes 2000-01-01 00:00:00, the value is_epoch recognises, so an unset time can
// be told apart when a record comes back.
work_dir_time time_record(uint32_t packed) {
  if (packed == 0) return {2000, 1, 1, 0, 0, 0};
  return {time_year(packed) + 2000, time_month(packed),  time_day(packed),
          time_hour(packed),        time_minute(packed), time_second(packed)};
}

bool is_epoch(const work_dir_time& t) {
  return t.year == 2000 && t.month == 1 && t.day == 1 && t.hour == 0 && t.minute == 0 && t.second == 0;
}

bool same_time(const work_dir_time& a, const work_dir_time& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

}  // namespace

void work_dir_build(pdp_t* pdp, uint8_t record[300]) {
  std::memset(record, 0, wd::RECORD_SIZE);
  for (int i = 0; i < 8; ++i) put_u32(record, wd::HEADER_WORDS + 4 * i, pdp->work_dir_words[i]);
  put_u32(record, wd::HEADER_WORD_232, pdp->work_dir_word232);
  put_u32(record, wd::TYPE, static_cast<uint32_t>(pdp->type));
  put_u32(record, wd::ERROR_FLAG, pdp->error_flag);
  // Zeroed first, so a word the call leaves untouched encodes as the epoch.
  uint32_t info[DRIVER_INFO_WORDS] = {};
  get_driver_info(static_cast<int>(pdp->dev), static_cast<int>(pdp->part), info);
  // Words 3 and 4 each serve twice: records 0 and 2 carry one time, records 1 and 3 another.
  for (int i = 0; i < 6; ++i) work_dir_time_encode(record, i, time_record(info[TIME_WORDS[i]]));
  work_dir_time_encode(record, wd::SPARE1, time_record(0));
  work_dir_time_encode(record, wd::SPARE2, time_record(0));
}

int work_dir_apply(pdp_t* pdp, const uint8_t record[300]) {
  // Read as unsigned, so a stored -1 becomes 4294967295 and fails the single upper bound, before
  // any field is changed.
  uint32_t type = get_u32(record, wd::TYPE);
  // A type outside 0-36 would free the driver slot or index past the type tables.
  if (type >= static_cast<uint32_t>(PARTITION_TYPES)) return ADAPT_FAILED;
  bool changed = false;
  for (int i = 0; i < 8; ++i) {
    uint32_t word = get_u32(record, wd::HEADER_WORDS + 4 * i);
    // The comparison must precede the assignment below, or no difference would be seen.
    changed |= word != pdp->work_dir_words[i];
    pdp->work_dir_words[i] = word;
  }
  uint32_t word232 = get_u32(record, wd::HEADER_WORD_232);
  uint32_t error_flag = get_u32(record, wd::ERROR_FLAG);
  changed |= word232 != pdp->work_dir_word232 || type != static_cast<uint32_t>(pdp->type) ||
             error_flag != pdp->error_flag;
  pdp->work_dir_word232 = word232;
  pdp->type = static_cast<int32_t>(type);
  pdp->error_flag = error_flag;
  // An identical record costs no header write, yet still reaches the switch test; a failed save
  // returns before it.
  if (changed && save_pdp(pdp) != CORE_OK) return ADAPT_FAILED;
  work_dir_record r = work_dir_decode(record);
  // The switch needs both section 1 times at the epoch and a section 2 whose start and end differ:
  // 08:00 to 09:00 switches, 08:00 to 08:00 does not.
  if (is_epoch(r.times[wd::SECTION1_START]) && is_epoch(r.times[wd::SECTION1_END]) &&
      !same_time(r.times[wd::SECTION2_START], r.times[wd::SECTION2_END])) {
    switch_partition(pdp);
  }
  return ADAPT_OK;
}
