// The volume layer's calls for hosts that do not mount through start-up
// or only ask what is mounted.
#include "qv_host.h"
#include "volume/cache.h"
#include "volume/mount.h"

void start_sector_layer() { init_buffers(); }

bool qv_partition_mounted(int disk, int part) { return get_pdp(disk, part) != nullptr; }

uint64_t qv_partition_system_sectors(int disk, int part) {
  const pdp_t* p = get_pdp(disk, part);
  return p ? p->data_off : 0;
}

bool qv_partition_facts(int disk, int part, partition_facts* out) {
  const pdp_t* p = get_pdp(disk, part);
  if (!p) return false;
  out->wrapped = p->start_cluster2 != 0;
  out->error_flag = p->error_flag;
  out->restored_at_mount = p->restored_at_mount != 0;
  out->restore_result = p->restore_result;
  out->dropped_first = p->restore_dropped_start2;
  out->dropped_last = p->restore_dropped_end2;
  return true;
}
