// Results of the path adapter's seek, flush, close and find calls, which
// answer like the standard stream calls.
#pragma once

constexpr int ADAPT_OK = 0;
constexpr int ADAPT_FAILED = -1;
