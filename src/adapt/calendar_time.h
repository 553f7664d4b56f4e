// Packed recorder time to wall-clock seconds.
#pragma once
#include <cstdint>

// Seconds since 1970 of the packed wall-clock time, counted as if it were
// UTC (see common/wall_clock.h); fields out of range carry over.
int64_t packed_to_calendar(uint32_t packed);
