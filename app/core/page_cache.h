// Whether the bytes a download reads are already in memory, so that reading
// them from several threads at once cannot make a drive seek.
#pragma once
#include <vector>

#include "core/read_plan.h"

// True when every byte of every piece of the direct plans lies in the page
// cache of a regular file. False for block devices and when it cannot be
// told; plans read through the core are not asked about.
bool pieces_in_page_cache(const std::vector<const entry_plan*>& plans);
