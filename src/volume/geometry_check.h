// Whether a mounted partition's header can describe what is on the disk:
// its table entry and clusters inside the disk, and the layout the format
// gives a partition of its size with its cluster size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "volume/pdp.h"

struct partition_pair;

// true when the geometry can be right; otherwise false with the reason in
// why. disk_sectors 0 (capacity unknown) skips the checks against the disk.
bool geometry_is_plausible(const pdp_t* p, const partition_pair& entry, uint64_t disk_sectors, char* why,
                           size_t why_size);
