// Results of the file layer (directory and index areas, file records,
// reading, searching, writing, user data). The values are part of the
// interface; some of them mean different things to different calls.
#pragma once

constexpr int FILE_OK = 0;
constexpr int FILE_BAD_ARGUMENT = 1;
constexpr int FILE_OUT_OF_RANGE = 2;  // a position beyond the file's end
constexpr int FILE_READ_FAILED = 3;   // a read failed, or a channel's chain ended
constexpr int FILE_ALREADY_BAD = 3;   // set_bad_clus: the cluster was marked before
constexpr int FILE_CHAIN_FULL = 3;    // a file holds as many clusters as it may
constexpr int FILE_NO_SECTOR = 4;     // a sector was not available
constexpr int FILE_WRITE_FAILED = 4;
constexpr int FILE_CLUSTER_OUT_OF_RANGE = 5;  // a cluster above total_clus
constexpr int FILE_NOT_WORK_DRIVER = 5;       // writing where the partition no longer records
constexpr int FILE_NOTHING_THERE = 6;         // not positioned, no such file or partition
constexpr int FILE_BAD_HANDLE = 11;
constexpr int UD_AREA_UNUSABLE = 14;  // the user-data ring is out of range

// Index scans (get_next_clus_no, next_clus).
constexpr int SCAN_NOT_FOUND = 3;
constexpr int SCAN_NEW_FILE = 11;  // DOWN_CLUS met the start of the next file
constexpr int SCAN_SPECIAL = 12;
constexpr int SCAN_NO_INDEX = 13;  // the partition has no index area
