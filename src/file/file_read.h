// Reading side of the file layer: positioning a record on a cluster,
// reading sectors across clusters, seeking, telling, info and close.
// Results (file/file_result.h): FILE_OK, FILE_OUT_OF_RANGE, FILE_READ_FAILED
// (read failure or end of chain), FILE_NO_SECTOR, FILE_CLUSTER_OUT_OF_RANGE,
// FILE_NOTHING_THERE, FILE_BAD_HANDLE.
#pragma once
#include <cstdint>

#include "file/file_result.h"

struct file_rec;

// Positions the record on cluster clus: reads its directory item and takes
// channel, kinds, remain_sec, up/first cluster and cur_item_num from it.
int get_file_cur_clus(file_rec* handle, uint32_t clus);
