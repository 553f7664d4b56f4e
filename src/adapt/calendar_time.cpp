/*
 * Unpacks a packed local time into calendar fields and leaves the zone rules to local_to_calendar;
 * the packed year counts from 2000, so 24 becomes 2024.
 */
#include "adapt/calendar_time.h"

#include "common/local_zone.h"
#include "volume/fstime.h"

int64_t packed_to_calendar(uint32_t packed) {
  const local_fields local = {
      static_cast<int>(time_year(packed)) + 2000, static_cast<int>(time_month(packed)),
      static_cast<int>(time_day(packed)),         static_cast<int>(time_hour(packed)),
      static_cast<int>(time_minute(packed)),      static_cast<int>(time_second(packed))};
  int64_t t = 0;
  return local_to_calendar(local, &t) ? t : -1;
}
