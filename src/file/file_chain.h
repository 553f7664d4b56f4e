// The next cluster of a recording being read: the channel's next cluster
// through the index, and past the ring's end, where a recording of the
// older cycle runs on, the first cluster of its channel after the reserved
// clusters, as the writer lays it when it wraps.
#pragma once
#include <cstdint>

struct pdp_t;

// CORE_OK with *next, or the index scan's result (SCAN_NOT_FOUND at the end
// of the file). The cluster found over the end must be the file's next one
// (same first cluster, the next item number, linked up to clus).
int next_file_cluster(pdp_t* pdp, uint32_t clus, uint32_t channel, uint32_t* next);
