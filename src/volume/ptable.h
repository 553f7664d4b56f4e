// Disk layout: signature sector, partition table sector and their checks.
#pragma once
#include <cstdint>

#include "qv_host.h"  // partition_pair, PARTITIONS_PER_DISK, read_partitions
constexpr uint64_t SIGNATURE_SECTOR = 0;
constexpr uint64_t PARTITION_TABLE_SECTOR = 30;

// CORE_OK and a result (0 empty, 1 good, 2 unrecognised state, 3 bad);
// VOL_NO_SECTOR when sector 30 cannot be read.
int check_partition_table(int disk, int* result);
// read_partitions with the core's own results: CORE_OK,
// VOL_TABLE_UNREADABLE when sector 30 cannot be read, VOL_TABLE_INVALID.
int read_partition_table(int disk, partition_pair table[PARTITIONS_PER_DISK]);
// CORE_OK, VOL_BAD_ARGUMENT when two partitions overlap, VOL_WRITE_FAILED,
// VOL_NO_SECTOR on a read failure.
int write_partitions(int disk, const partition_pair table[PARTITIONS_PER_DISK]);
