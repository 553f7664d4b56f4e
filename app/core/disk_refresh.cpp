#include "core/disk_refresh.h"

#include "qv.h"
#include "qv_host.h"
#include "sektal.h"

namespace {
int wake_nothing(int) { return 0; }
void lock_nothing() {}
}  // namespace

disk_refresh_result refresh_disks() {
  disk_refresh_result result{};
  ide_close();
  ide_init();
  set_fs_adapt(1);
  const uint32_t shutdown_time = 0;
  result.init_result = qv_file_sys_init(&result.mounted, &shutdown_time);
  static const fs_hooks do_nothing = {wake_nothing, lock_nothing, lock_nothing};
  set_fs_hooks(&do_nothing);
  ide_getinfo64(result.disk_table);
  return result;
}
