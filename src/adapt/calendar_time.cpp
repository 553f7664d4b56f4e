#include "adapt/calendar_time.h"

#include <ctime>

#include "volume/fstime.h"

int64_t packed_to_calendar(uint32_t packed) {
  std::tm local{};
  local.tm_sec = static_cast<int>(time_second(packed));
  local.tm_min = static_cast<int>(time_minute(packed));
  local.tm_hour = static_cast<int>(time_hour(packed));
  local.tm_mday = static_cast<int>(time_day(packed));
  local.tm_mon = static_cast<int>(time_month(packed)) - 1;
  local.tm_year = static_cast<int>(time_year(packed)) + 100;
  local.tm_isdst = -1;  // let the platform decide daylight saving
  return static_cast<int64_t>(std::mktime(&local));
}
