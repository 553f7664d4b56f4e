// Packed local time to calendar seconds, by the platform's local-time rules.
#pragma once
#include <cstdint>

// Seconds since 1970-01-01 UTC of the packed local time; daylight saving
// is decided by the platform.
int64_t packed_to_calendar(uint32_t packed);
