// The recordings of one channel on one day, in the order a listing shows
// them: the time search positioned at the day's midnight, then each next
// file of the channel until one starts on a later day.
#pragma once
#include <cstdint>

#include "file/dir.h"

struct file_rec;
struct pdp_t;

// Sets up a read record for the listing of channel (0-based) on the day of
// the packed time day (its midnight); false when the search finds nothing.
bool open_day_listing(file_rec* f, pdp_t* pdp, uint32_t channel, uint32_t day);
// The first cluster of the next recording of the listing, with its first
// item; 0 at the end. A recording whose start time is no date is passed
// over (it fits no day), so that it hides none of those after it.
uint32_t next_day_file(file_rec* f, dir_item_t* item);
