// Directory sectors kept after the 512-buffer cache lets them go, so that a
// walk over every channel reads each directory sector it needs once, not
// once per channel. A mount's read test fills it with the sectors of file
// starts, so the first listing after a start reads none of those. Bounded;
// it follows every change made through the item accessors and every transfer
// to the disk, and a cache reset (each start-up begins with one) empties it.
#pragma once
#include <cstddef>
#include <cstdint>

struct pdp_t;

// The kept copy of a directory sector of a mounted partition, or nullptr.
const uint8_t* dir_memo_find(const pdp_t* pdp, uint64_t sector);
// Keeps a copy of a sector just read through the cache.
void dir_memo_keep(const pdp_t* pdp, uint64_t sector, const uint8_t* data);
// Whether a sector can be kept without letting another go.
bool dir_memo_has_room();
// A mount's read test is about to read the partition's system areas: notes
// the directory sectors that the first search by time in each of its time
// sections will read as it bisects the section.
void dir_memo_begin_take(const pdp_t* pdp);
// The read test read sectors [first, first + count) into data: the directory
// sectors among them that hold a file start's item (so the index area must
// be handed over already) or that were noted are kept while there is room,
// unless the cache holds a copy.
void dir_memo_take_area(const pdp_t* pdp, uint64_t first, uint64_t count, const uint8_t* data);
// Reads the given directory sectors (ascending) that are neither kept nor
// cached in ascending requests, sectors close together in one, and keeps
// them. Nothing is reported: a request that fails keeps nothing, and the
// item reads read those sectors one by one and report as before.
void dir_memo_read_ahead(const pdp_t* pdp, const uint64_t* sectors, size_t count);
// A sector changed in the cache: the kept copy, if any, follows.
void dir_memo_note_change(uint32_t dev, uint64_t sector, const uint8_t* data);
// Drops every copy (the areas are being formatted).
void dir_memo_forget_all();
// Tests: false keeps nothing and finds nothing (the reference).
void dir_memo_set_enabled(bool enabled);
