// Copy of the index area to and from the partition's last cluster, kept
// by the formatter as a backup of the old index.
#include <cstdint>

#include "common/print.h"
#include "core_result.h"
#include "file/index.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"

int copy_index(uint32_t disk, uint32_t part, int direction) {
  if (direction != 0 && direction != 1) return FILE_BAD_ARGUMENT;
  pdp_t* pdp = get_pdp(static_cast<int>(disk), static_cast<int>(part));
  if (pdp == nullptr) return FILE_BAD_ARGUMENT;
  uint32_t size = pdp->data_off - pdp->index_off;
  uint64_t index_start = pdp->start_sector + pdp->index_off;
  uint64_t last_cluster = pdp->start_sector + pdp->data_off +
                          static_cast<uint64_t>(pdp->total_clus - 1) * pdp->sec_pre_clus;
  fs_print("copy_index : size=%u,offset1=%u,offset2=%u\n", size, static_cast<unsigned>(index_start),
           static_cast<unsigned>(last_cluster));
  // A header whose areas do not fit would make the copy run over other data.
  if (pdp->index_off == 0 || pdp->data_off <= pdp->index_off || pdp->total_clus == 0 ||
      size > pdp->sec_pre_clus) {
    fs_print("copy_index : the index area does not fit into the last cluster\n");
    return FILE_BAD_ARGUMENT;
  }
  uint64_t from = direction == 1 ? index_start : last_cluster;
  uint64_t to = direction == 1 ? last_cluster : index_start;
  sync_disk(pdp->dev);
  uint8_t* area = transfer_area();
  for (uint32_t done = 0; done < size;) {
    uint16_t n = static_cast<uint16_t>(size - done < TRANSFER_SECTORS ? size - done : TRANSFER_SECTORS);
    if (read_sectors(pdp->dev, n, from + done, area) != CORE_OK) return FILE_READ_FAILED;
    if (write_sectors(pdp->dev, n, to + done, area) != CORE_OK) return FILE_WRITE_FAILED;
    done += n;
  }
  return CORE_OK;
}
