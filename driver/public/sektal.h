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

// How ide_init_options finds and reads the drives; ide_default_options
// fills in the defaults. size is sizeof(struct sektal_options): fields past
// a shorter record (a host built against an older library) take the defaults.
struct sektal_options {
  uint32_t size;
  // The drive list: drive_count paths when drives is set (none matches an
  // empty path), otherwise the machine's whole-disk block devices.
  const char* const* drives;
  uint32_t drive_count;
  int32_t read_only;  // nonzero: every drive read-only, writes kept in memory
  // How many times a failing sector is read again before it counts as
  // unreadable (default 2): at most retries + 1 reads touch it in all, the
  // larger read that first failed over it included (but at least two, that
  // one and one of the sector alone, which tells it from its neighbours).
  int32_t retries;
  // Milliseconds that failing reads of one bad area may take before the rest
  // of the area is put off until the other areas of the read are done.
  uint32_t area_budget_ms;
};

// One range of sectors: first .. first + count - 1.
struct sektal_range {
  uint64_t first;
  uint64_t count;
};

// ide_init_options with the defaults: the drives of SEKTAL_DRIVES or the
// machine's block devices.
SEKTAL_API int ide_init(void);
// Discovery with the host's options (null: the defaults); always 1.
SEKTAL_API int ide_init_options(const struct sektal_options* options);
SEKTAL_API void ide_default_options(struct sektal_options* options);
SEKTAL_API int ide_close(void);
SEKTAL_API int ide_getinfo64(void* table);
SEKTAL_API int ide_read64(unsigned int disk, unsigned int count, uint64_t sector, void* buffer);
SEKTAL_API int ide_write64(unsigned int disk, unsigned int count, uint64_t sector, const void* buffer);
SEKTAL_API int ide_wakeup(...);
SEKTAL_API int ide_setstandby(...);
SEKTAL_API int ide_setstandby_multi(...);
SEKTAL_API int ide_GetLastError(void);
// Reads count sectors as ide_read64 does, but fills what it can: every
// readable sector lands in place, every unreadable one is zero-filled and
// recorded in the disk's map of unreadable ranges. The number of sectors
// that stayed unreadable (errno EIO when not 0), or -1 when the call itself
// is wrong (no such disk, range outside it, null buffer).
SEKTAL_API int ide_read64_salvage(unsigned int disk, unsigned int count, uint64_t sector, void* buffer);
// The unreadable ranges known so far that overlap count sectors from
// sector, in order and clipped to them: the first max of them are copied to
// ranges. The number of such ranges, or -1 for no such disk.
SEKTAL_API int ide_unreadable(unsigned int disk, uint64_t sector, uint64_t count, struct sektal_range* ranges,
                              int max);
// Sectors of the drive at path known to be unreadable (from a map of an
// earlier run), before or after discovery: they are never read, they read as
// unreadable. 0, or -1 for a null path.
SEKTAL_API int ide_mark_unreadable(const char* path, uint64_t sector, uint64_t count);
// 0 when count sectors from sector of a disk can be read straight from a
// file: *fd and the byte *offset there hold exactly what ide_read64 would
// read (an image file or block device, no sector of the range changed in
// memory). -1 otherwise. The descriptor stays open until ide_close or
// ide_init; the caller neither closes nor moves it (use pread, splice or
// copy_file_range with an offset).
SEKTAL_API int ide_direct_source(unsigned int disk, unsigned int count, uint64_t sector, int* fd,
                                 uint64_t* offset);
