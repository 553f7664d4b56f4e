// The recover scan: chains of directory items that no listing reaches
// (the gap behind the write head, a section 2 that crash restore cleared,
// lost index bytes, recordings whose first clusters were overwritten).
// One sequential pass over the directory area; it never writes.
#pragma once
#include <cstdint>
#include <vector>

#include "qv.h"

struct pdp_t;

// One recording found by the scan; its runs are in chain order.
struct recovered_chain {
  qv_recovered info{};
  std::vector<qv_cluster_run> runs;
};

// The clusters whose directory items the scan reads end here: below
// total_clus, inside the first copy's directory area and on the disk, so a
// header that claims more clusters than that costs nothing.
uint32_t recover_scan_end(const pdp_t* pdp);

// A recording is offered only when a time it carries is a date: payload
// bytes that happen to look like items carry none.
bool recovered_times_hold_a_date(uint32_t head_start, uint32_t tail_start, uint32_t tail_end);

// Every unlisted chain of the partition, ordered by start time and first
// cluster. CORE_OK, or FILE_CLUSTER_OUT_OF_RANGE when the partition's
// geometry is unusable. parts: how many pieces the pass is split into
// (worker threads) where the directory area lies whole in a file; 0 lets
// the partition's size and the machine's cores choose. The result is the
// same whatever the number.
int recover_scan(pdp_t* pdp, std::vector<recovered_chain>* out, unsigned parts = 0);
