// Placeholder until the Linux implementation lands: no disks.
#include "sektal.h"

#include <cstring>

SEKTAL_API int ide_init(void) { return 1; }
SEKTAL_API int ide_close(void) { return 0; }
SEKTAL_API int ide_getinfo64(void* table) {
  std::memset(table, 0, SEKTAL_DISK_TABLE_SIZE);
  return 0;
}
SEKTAL_API int ide_read64(unsigned int, unsigned int, uint64_t, void*) { return -1; }
SEKTAL_API int ide_write64(unsigned int, unsigned int, uint64_t, const void*) { return -1; }
SEKTAL_API int ide_wakeup(...) { return 0; }
SEKTAL_API int ide_setstandby(...) { return 0; }
SEKTAL_API int ide_setstandby_multi(...) { return 0; }
SEKTAL_API int ide_GetLastError(void) { return 0; }
