// A memory copy of a partition's index area, read in large sequential
// requests, with one mask of channels per 512 clusters, so that forward
// scans skip what cannot match and a channel without clusters costs nothing.
// It follows every change: byte writes through set_index_item_info and every
// transfer to the disk; a new start-up or mount builds it afresh, from the
// bytes the mount's read test read where it can. Where it cannot be
// built (read failure, unusual layout) the scans read the disk as before.
#pragma once
#include <cstddef>
#include <cstdint>

struct pdp_t;

// A forward scan of [from, to] in mode NEXT_USED_CLUS, NEXT_FILE_CLUS or
// NEXT_ANY_FILE_CLUS. True when the copy answered: *found is the first
// cluster that stops the scan, or -1 when none does. False: scan the disk.
bool index_mirror_scan(pdp_t* pdp, int mode, uint32_t channel, uint64_t from, uint64_t to, int64_t* found);

// Up to max clusters after `from`, up to `to`, in ascending order, at which
// forward scans of this mode and channel stop one after another; 0 when
// the copy cannot tell.
size_t index_mirror_next_stops(pdp_t* pdp, int mode, uint32_t channel, uint32_t from, uint32_t to,
                               uint32_t* out, size_t max);

// False only when the copy shows that no cluster of the partition can stop
// a scan of this mode and channel.
bool index_mirror_may_match(pdp_t* pdp, int mode, uint32_t channel);

// A mount's read test is about to read the partition's system areas: the
// copy is dropped, and the index area's bytes, handed over as the test reads
// them, make the next copy without reading the area again. True when the
// copy takes them.
bool index_mirror_begin_area(const pdp_t* pdp);
void index_mirror_take_area(const pdp_t* pdp, uint64_t sector, uint64_t count, const uint8_t* data);
// Once the whole index area is handed over: of the directory sectors [from,
// to) of the partition (sector s holds the items of clusters 16s to
// 16s + 15), up to max that hold a file start's item, ascending; 0 before.
size_t index_mirror_area_start_sectors(const pdp_t* pdp, uint64_t from, uint64_t to, uint64_t* out,
                                       size_t max);

// The byte of a cluster changed in the cache.
void index_mirror_note_byte(const pdp_t* pdp, uint32_t clus, uint8_t byte);

// Drops every copy (the areas are being formatted).
void index_mirror_forget_all();

// Tests: false makes every scan read the disk (the reference).
void index_mirror_set_enabled(bool enabled);
