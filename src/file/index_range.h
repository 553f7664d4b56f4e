// Range check of the index byte accessors and scans (file layer internal).
#pragma once
#include <cstdint>

struct pdp_t;

// True when clus is at most total_clus; otherwise prints the range message
// with the caller's line and returns false (the caller answers 5).
bool index_cluster_in_range(const pdp_t* pdp, uint32_t clus, int line);
