// Sectors of a partition's system areas (header, collision list, index,
// directory copies) that could not be read: each is named once, in one line
// that says what it holds, for the hosts to show on standard error, count in
// their status and list in their report.
#pragma once
#include <cstdint>

struct pdp_t;

// count sectors from sector (absolute on the disk) of p failed; only those
// inside its system areas are noted.
void note_system_read_failure(const pdp_t* p, uint64_t sector, uint32_t count);
// The header of partition part of a disk, at sector, could not be read.
void note_header_read_failure(int disk, int part, uint64_t sector);
// A new mount of the partition: its old notes go.
void forget_system_read_failures(int disk, int part);
