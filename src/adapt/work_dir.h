// The work-directory record of a partition: built for reading, applied on
// writing.
#pragma once
#include <cstdint>

struct pdp_t;

// Fills the 300-byte record from the partition and its driver information.
void work_dir_build(pdp_t* pdp, uint8_t record[300]);
// Applies a written record: header words, type and error flag (saving the
// header when one differs), and the work-driver switch. ADAPT_OK, or
// ADAPT_FAILED.
int work_dir_apply(pdp_t* pdp, const uint8_t record[300]);
