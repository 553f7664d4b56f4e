// Packed local time to calendar seconds, by the local zone's rules.
#pragma once
#include <cstdint>

// Seconds since 1970-01-01 UTC of the packed local time (fields out of range
// carry over; see local_to_calendar); -1 when the zone cannot convert it.
int64_t packed_to_calendar(uint32_t packed);
