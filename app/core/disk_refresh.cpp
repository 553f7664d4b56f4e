/*
 * Reopens the drives before mounting their partitions, and holds the core lock throughout so that
 * its other holders do not meet a half-done refresh.
 */
#include "core/disk_refresh.h"

#include "core/core_lock.h"
#include "core/disk_access.h"
#include "qv.h"
#include "sektal.h"

disk_refresh_result refresh_disks() {
  core_guard guard(core_mutex());
  disk_refresh_result result{};
  open_drives();
  set_fs_adapt(1);
  const uint32_t shutdown_time = 0;
  result.init_result = qv_file_sys_init(&result.mounted, &shutdown_time);
  install_core_lock_hooks();
  ide_getinfo64(result.disk_table);
  return result;
}
