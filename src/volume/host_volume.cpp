// The volume layer's calls for hosts that do not mount through start-up
// or only ask what is mounted.
#include "qv_host.h"
#include "volume/cache.h"
#include "volume/mount.h"

void start_sector_layer() {
  init_buffers();
  reset_access_times();
}

bool qv_partition_mounted(int disk, int part) { return get_pdp(disk, part) != nullptr; }

bool qv_partition_facts(int disk, int part, partition_facts* out) {
  const pdp_t* p = get_pdp(disk, part);
  if (!p) return false;
  out->wrapped = p->start_cluster2 != 0;
  out->error_flag = p->error_flag;
  return true;
}
