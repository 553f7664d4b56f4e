// The file-system start-up over every discovered disk: the volume layer's
// tables, every file record closed, every partition mounted, the type rings.
#include "common/core_failure.h"
#include "common/print.h"
#include "file/file_rec.h"
#include "qv.h"
#include "system/mount_partition.h"
#include "volume/mount.h"
#include "volume/ptable.h"
#include "volume/status.h"

int qv_file_sys_init(int* mounted, const uint32_t* shutdown) {
  clear_failure();
  if (mounted != nullptr) *mounted = 0;
  start_volumes(shutdown);
  close_all_file_records();

  for (int i = 0; i < g_disk_num; ++i) {
    fs_print("disk %d:\n", i);
    partition_pair table[PARTITIONS_PER_DISK];
    if (read_partition_table(i, table) != CORE_OK) {
      fs_print("read qvfs partitions failed.\n");
      continue;
    }
    for (int j = 0; j < PARTITIONS_PER_DISK; ++j) {
      if (table[j].size == 0) continue;
      fs_print("partition %d:\n", j);
      if (fs_mount(i, j) != CORE_OK) {
        fs_print("mount qvfs partition failed.\n");
        free_partition_slot(i, j);
      }
    }
  }
  build_all_chains();
  const int count = count_usable_partitions();
  if (mounted != nullptr) *mounted = count;
  fs_print("qv_file_sys_init() end============================\n\n");
  const int result = count == 0 ? VOL_NOTHING_USABLE : CORE_OK;
  print_status();
  fs_print("\n");
  // A start-up is whole even when a partition failed: only its result counts.
  clear_failure();
  return qv_answer(result);
}
