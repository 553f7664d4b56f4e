// Searching a partition's recordings by time across its time sections
// (adapter mode: the handle's own partition only).
#pragma once
#include <cstddef>
#include <cstdint>

struct file_rec;

// 0 with the handle positioned on the found cluster, 6 nothing found,
// 11 bad handle, or an accessor's error. mode: NEXT_USED_CLUS or
// NEXT_FILE_CLUS (file/index.h).
int search_file_by_time(file_rec* handle, uint32_t channel, uint32_t time, int mode, uint32_t repeat,
                        uint32_t record_type_mask, uint32_t part_type_mask, int all_partitions);

// Searches clusters [lower, upper] of the handle's partition; CORE_OK with the
// handle positioned, FILE_NOTHING_THERE when the section has no answer,
// other errors passed on.
int search_in_section(file_rec* handle, uint32_t time, uint32_t lower, uint32_t upper, int mode,
                      uint32_t repeat);

// The clusters whose items a search of [lower, upper] may read first, the
// top `levels` levels of its bisection (whichever way each step goes), at
// most max of them, in no particular order.
size_t bisection_probes(uint32_t lower, uint32_t upper, unsigned levels, uint32_t* out, size_t max);

// First cluster of the next file in start-time order over the handle's
// search list, or 0 when none is left; its start time goes to found_time.
uint32_t search_next_file(file_rec* handle, uint32_t channel, uint32_t time, uint32_t repeat,
                          uint32_t part_type_mask);
