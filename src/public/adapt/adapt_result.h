// Results of the path adapter's seek, flush, close and find calls, which
// answer like the standard stream calls.
#pragma once
#include <cstdint>

constexpr int ADAPT_OK = 0;
constexpr int ADAPT_FAILED = -1;
// What qv_findfirst gives when the pattern lists nothing.
constexpr intptr_t ADAPT_NO_LISTING = -1;

// Answers of the suspect queries (qv_findsuspect, qv_fsuspect,
// qv_partition_suspect).
constexpr int SUSPECT_NONE = 0;      // nothing is wrong
constexpr int SUSPECT_FOUND = 1;     // cannot be right; the reason says why
constexpr int SUSPECT_NO_SUCH = -1;  // not a recording, or not mounted
