/*
 * Unpacks the fields of a packed time and counts them as wall-clock seconds; its year counts from
 * 2000, so 24 means 2024.
 */
#include "adapt/calendar_time.h"

#include "common/wall_clock.h"
#include "volume/fstime.h"

int64_t packed_to_calendar(uint32_t packed) {
  return wall_seconds({static_cast<int>(time_year(packed)) + 2000, static_cast<int>(time_month(packed)),
                       static_cast<int>(time_day(packed)), static_cast<int>(time_hour(packed)),
                       static_cast<int>(time_minute(packed)), static_cast<int>(time_second(packed))});
}
