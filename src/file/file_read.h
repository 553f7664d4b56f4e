// Reading side of the file layer: positioning a record on a cluster,
// reading sectors across clusters, seeking, telling, info and close.
// Results (core_result.h): CORE_OK, FILE_OUT_OF_RANGE, FILE_READ_FAILED
// (read failure or end of chain), FILE_NO_SECTOR, FILE_CLUSTER_OUT_OF_RANGE,
// FILE_NOTHING_THERE, FILE_BAD_HANDLE.
#pragma once
#include <cstdint>

#include "core_result.h"

struct file_rec;
struct qv_run;

// The entry points of qv.h (qv_file_read, ...) with the core's own results;
// qv_file_* give the interface's values of them.
int file_read(file_rec* handle, void* buffer, uint32_t sec_num);
int file_map(file_rec* handle, uint32_t sec_num, qv_run* runs, int max_runs, int* used);
int file_goto_clus(file_rec* handle, int disk, int part, uint32_t clus);
int file_seek(file_rec* handle, uint32_t sector_pos);
int file_tell(file_rec* handle, uint32_t* position);
int file_close(file_rec* handle);

// Sectors of a file, header included, from its last cluster's number and
// the sectors used in that cluster. A damaged end_length larger than a
// cluster counts as a full one, as the reader takes it.
uint64_t file_length_sectors(uint32_t item_num, uint32_t end_length, uint32_t sec_pre_clus);
// The extent of the file a record stands on, in sectors: what has been
// written for a record open for writing, else the totals of the file's
// first item. CORE_OK, or the error of reading that item.
int file_extent(file_rec* handle, uint64_t* sectors);

// Positions the record on cluster clus: reads its directory item and takes
// channel, kinds, remain_sec, up/first cluster and cur_item_num from it.
int get_file_cur_clus(file_rec* handle, uint32_t clus);
