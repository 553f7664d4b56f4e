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
