// A second implementation of the recover scan for differential checks,
// written from the rules, not from the scan: both directory copies and the
// index read whole into memory, one walk over the clusters with plain
// per-cluster arrays, and each result's figures counted cluster by
// cluster. Slow and obvious.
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
