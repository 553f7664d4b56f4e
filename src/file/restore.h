// Crash restore of a partition left open: closes open and broken files
// behind the saved write head, moves the head and rebuilds the index bytes.
#pragma once
#include <cstdint>

struct pdp_t;

constexpr uint32_t RESTORE_SCAN_CLUSTERS = 520;  // clusters scanned past the saved head
constexpr uint32_t INDEX_REBUILD_BACK = 512;     // index rebuild starts this far below the sync point

// CORE_OK, or the error of the first failing accessor (the record keeps the
// changes made so far and stays unclean).
int restore_fs41(pdp_t* pdp);
// Rewrites the index bytes from the directory items up to current_cluster.
int restore_clus_index(pdp_t* pdp);
// Estimated sectors written into a cluster between start and shutdown.
void calcu_file_length(uint32_t shutdown, uint32_t start_time, uint8_t img, uint32_t* length);
