// Index bytes: place, the byte accessors, bad-cluster marking and the
// format-time initialisation of the area.
#include "file/index.h"

#include <cstring>

#include "common/print.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "core_result.h"
#include "file/index_mirror.h"
#include "file/index_range.h"
#include "file/reserved_area.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace B = index_byte;

// Cluster 1000, for example, has its byte in the area's second sector (1000 / 512 = 1), at offset
// 1000 % 512 = 488.
uint64_t index_item_sector(const pdp_t* pdp, uint32_t clus) {
  return pdp->start_sector + pdp->index_off + clus / B::BYTES_PER_SECTOR;
}

bool index_cluster_in_range(const pdp_t* pdp, uint32_t clus, int line) {
  if (clus <= pdp->total_clus) return true;
  fs_print("GET_INDEX_ITEM(%d %d) total:%d failed line:%d!!!!!!!!!!!!\n", static_cast<int>(pdp->dev),
           static_cast<int>(clus), static_cast<int>(pdp->total_clus), line);
  return false;
}

int get_index_item_info(pdp_t* pdp, uint32_t clus, uint8_t* byte) {
  if (!index_cluster_in_range(pdp, clus, __LINE__)) return FILE_CLUSTER_OUT_OF_RANGE;
  buffer_head* bh = read_block(pdp->dev, index_item_sector(pdp, clus));
  if (bh == nullptr) return FILE_NO_SECTOR;
  *byte = bh->data[clus % B::BYTES_PER_SECTOR];
  release_block(bh);
  return CORE_OK;
}

int set_index_item_info(pdp_t* pdp, uint32_t clus, uint8_t byte, bool flush) {
  if (!index_cluster_in_range(pdp, clus, __LINE__)) return FILE_CLUSTER_OUT_OF_RANGE;
  buffer_head* bh = read_block(pdp->dev, index_item_sector(pdp, clus));
  if (bh == nullptr) return FILE_NO_SECTOR;
  bh->data[clus % B::BYTES_PER_SECTOR] = byte;
  bh->dirt = 1;
  // Forward scans may answer from the memory copy without looking at the cache, so it must learn
  // of the byte now; without flush, the disk write comes later.
  index_mirror_note_byte(pdp, clus, byte);
  int result = flush ? write_block(bh) : 0;
  release_block(bh);
  return result;
}

// Channel 5 in state 2 gives (2 << 6) | 5 = 0x85; the mask keeps a larger channel from spilling
// into the state bits.
void make_index_item(uint8_t* byte, uint32_t channel, uint32_t state) {
  *byte = static_cast<uint8_t>((state << B::STATE_SHIFT) | (channel & B::CHANNEL_MASK));
}

uint8_t index_item_from_dir_item(const dir_item_t* item) {
  uint32_t state;
  switch (item->item_type) {
    case dir_item_layout::TYPE_FIRST: state = B::STATE_FIRST; break;
    case dir_item_layout::TYPE_FIRST_SECOND: state = B::STATE_FIRST_SECOND; break;
    case dir_item_layout::TYPE_UNUSED:
    case dir_item_layout::TYPE_NEXT: state = B::STATE_NEXT; break;
    // An unknown type becomes bad, so scans for used clusters or file starts pass over it.
    default: state = B::STATE_BAD; break;
  }
  uint8_t byte;
  make_index_item(&byte, dir_item_channel(item), state);
  return byte;
}

int set_bad_clus(pdp_t* pdp, uint32_t clus) {
  fs_print("set bad clus : dev %d, clus %d\n", static_cast<int>(pdp->dev), static_cast<int>(clus));
  uint8_t byte;
  int err = get_index_item_info(pdp, clus, &byte);
  if (err != CORE_OK) return err;
  // Leaving before the increment keeps e_clus from counting a cluster twice; scan_new_clus lowers
  // it again when a writer reuses one.
  if (index_state(byte) == B::STATE_BAD) return FILE_ALREADY_BAD;
  ++pdp->e_clus;
  save_pdp(pdp);
  // OR sets both state bits and keeps the channel: 0x85 becomes 0xC5, still channel 5.
  return set_index_item_info(pdp, clus, byte | B::BAD_BITS, true);
}

int init_index_area(uint32_t disk, uint64_t first_sector, uint32_t rev_clus, uint32_t index_size) {
  // Start sector 0 means there is no area to initialise, which counts as success.
  if (first_sector == 0) return CORE_OK;
  index_mirror_forget_all();
  // scan_new_clus reuses bad clusters only from rev_clus on, so these marks keep writers out of
  // the reserved ones.
  return init_reserved_area(disk, first_sector, index_size, rev_clus, B::BYTES_PER_SECTOR,
                            [](uint8_t* data, uint32_t i) { data[i] |= B::BAD_BITS; });
}
