// Sektal: discovery of ZIZO disks and 512-byte sector transfers.
// The exported names keep C linkage so that any host can load them.
#pragma once
#include <cstdint>

#define SEKTAL_API extern "C" __attribute__((visibility("default")))

constexpr int SEKTAL_MAX_DISKS = 32;
constexpr int SEKTAL_DISK_TABLE_SIZE = 272;  // bytes copied out by ide_getinfo64

// Disk table layout (little-endian), as copied out by ide_getinfo64.
namespace disk_table {
constexpr int DISK_COUNT = 0;     // signed 32-bit
constexpr int CHANNEL_COUNT = 4;  // always 0 from this library
constexpr int PRESENT_MASK = 8;   // bit i set when disk i was found
constexpr int RESERVED = 12;
constexpr int CAPACITY = 16;  // 32 x unsigned 64-bit sector counts
}  // namespace disk_table

SEKTAL_API int ide_init(void);
SEKTAL_API int ide_close(void);
SEKTAL_API int ide_getinfo64(void* table);
SEKTAL_API int ide_read64(unsigned int disk, unsigned int count, uint64_t sector, void* buffer);
SEKTAL_API int ide_write64(unsigned int disk, unsigned int count, uint64_t sector, const void* buffer);
SEKTAL_API int ide_wakeup(...);
SEKTAL_API int ide_setstandby(...);
SEKTAL_API int ide_setstandby_multi(...);
SEKTAL_API int ide_GetLastError(void);
// 0 when count sectors from sector of a disk can be read straight from a
// file: *fd and the byte *offset there hold exactly what ide_read64 would
// read (an image file or block device, no sector of the range changed in
// memory). -1 otherwise. The descriptor stays open until ide_close or
// ide_init; the caller neither closes nor moves it (use pread, splice or
// copy_file_range with an offset).
SEKTAL_API int ide_direct_source(unsigned int disk, unsigned int count, uint64_t sector, int* fd,
                                 uint64_t* offset);
