// Whether a recording's totals can be right, judged from its first
// directory item and its partition: a recording that cannot be is still
// read, but flagged with the reason rather than passed off as clean.
#pragma once
#include <cstddef>

#include "file/dir.h"

struct pdp_t;

// true when nothing is wrong; otherwise false with the reason in why.
bool recording_is_plausible(const pdp_t* p, const dir_item_t& first, char* why, size_t why_size);
