#include "file/file_chain.h"

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "core_result.h"
#include "file/index.h"
#include "volume/pdp.h"

namespace {
// The first cluster of the channel in the newer cycle [rev_clus, write
// head], when it continues the file of item at clus.
bool continues_after_wrap(pdp_t* p, uint32_t clus, const dir_item_t& item, uint32_t* next) {
  uint8_t own = 0;
  if (get_index_item_info(p, clus, &own) != CORE_OK) return false;
  for (uint64_t c = p->rev_clus; c <= p->current_cluster && c < p->total_clus; ++c) {
    uint8_t byte = 0;
    if (get_index_item_info(p, static_cast<uint32_t>(c), &byte) != CORE_OK) return false;
    if (index_channel(byte) != index_channel(own) || index_state(byte) == index_byte::STATE_BAD) continue;
    dir_item_t found;
    if (index_state(byte) != index_byte::STATE_NEXT ||
        get_dir_item_info(p, static_cast<uint32_t>(c), &found) != CORE_OK)
      return false;
    if (found.first_cluster_no != item.first_cluster_no || found.item_num != item.item_num + 1 ||
        found.up_cluster_no != clus)
      return false;
    *next = static_cast<uint32_t>(c);
    return true;
  }
  return false;
}
}  // namespace

int next_file_cluster(pdp_t* p, uint32_t clus, uint32_t channel, uint32_t* next) {
  const int rc = next_clus(p, DOWN_CLUS, clus, 0, next, channel);
  // Only a cluster behind the write head (the older cycle) can run over the end.
  if (rc != SCAN_NOT_FOUND || p->start_cluster2 == 0 || clus <= p->current_cluster) return rc;
  dir_item_t item;
  if (get_dir_item_info(p, clus, &item) != CORE_OK) return rc;
  const bool goes_on = item.down_cluster_no != 0 && item.down_cluster_no != dir_item_layout::DOWN_OPEN;
  return goes_on && continues_after_wrap(p, clus, item, next) ? CORE_OK : rc;
}
