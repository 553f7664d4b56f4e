// The disk refresh every host runs before it looks at the disks.
#pragma once
#include <cstdint>

constexpr int DISK_TABLE_BYTES = 272;

struct disk_refresh_result {
  int init_result;                       // qv_file_sys_init: QV_OK, or qv_code(VOL_NOTHING_USABLE)
  int mounted;                           // usable partitions
  uint8_t disk_table[DISK_TABLE_BYTES];  // copy of the disk library's table
};

// open_drives (ide_close, ide_init with the host's choices), set_fs_adapt(1),
// qv_file_sys_init with a shutdown time of 0, the core lock's hooks
// (core/core_lock.h), ide_getinfo64; all under the core lock.
disk_refresh_result refresh_disks();
