// Reading side of the file layer: positioning a record on a cluster,
// reading sectors across clusters, seeking, telling, info and close.
// Results: 0, 2 out of range, 3 read failure or end of chain, 4 sector
// unavailable, 5 cluster above total_clus, 6 nothing there, 11 bad handle.
#pragma once
#include <cstdint>

struct file_rec;

// Positions the record on cluster clus: reads its directory item and takes
// channel, kinds, remain_sec, up/first cluster and cur_item_num from it.
int get_file_cur_clus(file_rec* handle, uint32_t clus);
