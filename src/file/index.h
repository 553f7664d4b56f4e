// Index area: one byte per cluster (2-bit state, 6-bit channel) and the
// scans that walk it. Results (core_result.h): CORE_OK, SCAN_NOT_FOUND,
// FILE_NO_SECTOR, FILE_CLUSTER_OUT_OF_RANGE, SCAN_NEW_FILE, SCAN_SPECIAL,
// SCAN_NO_INDEX.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core_result.h"

struct pdp_t;
struct dir_item_t;

namespace index_byte {
constexpr int STATE_SHIFT = 6;
constexpr uint8_t CHANNEL_MASK = 0x3F;
constexpr uint8_t STATE_NEXT = 0;          // further cluster, or never written
constexpr uint8_t STATE_FIRST_SECOND = 1;  // file start (item_type 3)
constexpr uint8_t STATE_FIRST = 2;         // file start (item_type 1)
constexpr uint8_t STATE_BAD = 3;           // bad or reserved
constexpr uint8_t BAD_BITS = 0xC0;
constexpr uint32_t ANY_CHANNEL = 0xFF;
constexpr int BYTES_PER_SECTOR = 512;
}  // namespace index_byte

inline uint8_t index_state(uint8_t b) { return b >> index_byte::STATE_SHIFT; }
inline uint8_t index_channel(uint8_t b) { return b & index_byte::CHANNEL_MASK; }

// Scan modes of get_next_clus_no / next_clus.
constexpr int NEW_CLUS = 1;
constexpr int NEXT_USED_CLUS = 2;
constexpr int NEXT_FILE_CLUS = 3;
constexpr int NEXT_CHAN_CLUS = 4;
constexpr int NEXT_BAD_CLUS = 5;
constexpr int THIS_CLUS = 6;
constexpr int PREV_USED_CLUS = 7;
constexpr int PREV_FILE_CLUS = 8;
constexpr int DOWN_CLUS = 9;
constexpr int NEXT_ANY_FILE_CLUS = 10;
constexpr int UP_CLUS = 11;
constexpr int PREV_OR_FILE_CLUS = 12;

// Sector holding the index byte of a cluster.
uint64_t index_item_sector(const pdp_t* pdp, uint32_t clus);

int get_index_item_info(pdp_t* pdp, uint32_t clus, uint8_t* byte);
int set_index_item_info(pdp_t* pdp, uint32_t clus, uint8_t byte, bool flush);
void make_index_item(uint8_t* byte, uint32_t channel, uint32_t state);
// Index byte that a directory item stands for (index rebuild).
uint8_t index_item_from_dir_item(const dir_item_t* item);

// end_clus 0 bounds the scan by the partition's write head. clus_out is
// written only on success.
int get_next_clus_no(pdp_t* pdp, int mode, uint32_t start_clus, uint32_t end_clus, uint32_t* clus_out,
                     uint32_t channel);
// What callers use: 13 without an index area, 11 turned into 3.
int next_clus(pdp_t* pdp, int mode, uint32_t start_clus, uint32_t end_clus, uint32_t* clus_out,
              uint32_t channel);
// The clusters successive next_clus calls give, each call starting at the
// stop before, from start_clus on: as many of them as the memory copy of the
// index answers, at most max, up to the first call that would fail. 0 when
// the copy cannot tell: call next_clus.
size_t next_clus_run(pdp_t* pdp, int mode, uint32_t start_clus, uint32_t end_clus, uint32_t channel,
                     uint32_t* out, size_t max);

// 0, 3 when already bad, or a byte accessor's error.
int set_bad_clus(pdp_t* pdp, uint32_t clus);

// Format time: zero the area and mark clusters below rev_clus. CORE_OK, or
// FILE_NO_SECTOR.
int init_index_area(uint32_t disk, uint64_t first_sector, uint32_t rev_clus, uint32_t index_size);

// direction 1: index area -> partition's last cluster; 0: back.
// 0, 1 no such partition (or no room), 3 read failed, 4 write failed.
int copy_index(uint32_t disk, uint32_t part, int direction);
