// Fields of a packed time, the 32-bit local date-time of every time stamp
// on disk: year - 2000 in bits 26-31, month 22-25, day 17-21, hour 12-16,
// minute 6-11, second 0-5.
#pragma once
#include <cstdint>

inline unsigned time_year(uint32_t t) { return t >> 26; }
inline unsigned time_month(uint32_t t) { return (t >> 22) & 0xF; }
inline unsigned time_day(uint32_t t) { return (t >> 17) & 0x1F; }
inline unsigned time_hour(uint32_t t) { return (t >> 12) & 0x1F; }
inline unsigned time_minute(uint32_t t) { return (t >> 6) & 0x3F; }
inline unsigned time_second(uint32_t t) { return t & 0x3F; }
