// A plain second implementation of the recover scan for differential
// checks: every item decoded, one sector read at a time, chains followed
// through an ordered map and kept as cluster lists. Slow and obvious.
#pragma once
#include <string>
#include <vector>

#include "file/recover_scan.h"

struct pdp_t;

std::vector<recovered_chain> recover_reference(pdp_t* pdp);

// Empty when both hold the same recordings with the same fields and runs,
// in the same order; otherwise what differs first.
std::string recover_difference(const std::vector<recovered_chain>& got,
                               const std::vector<recovered_chain>& want);
