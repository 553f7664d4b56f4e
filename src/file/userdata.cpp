#include "file/userdata.h"

#include <algorithm>
#include <cstring>

#include "common/le.h"
#include "common/print.h"
#include "core_result.h"
#include "file/ud_item_layout.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace ud = ud_item_layout;

namespace {

// Slot 0 is never part of the ring: after the last slot comes slot 1.
uint32_t next_slot(const pdp_t* pdp, uint32_t k) { return k + 1 >= pdp->ud_item_total ? 1 : k + 1; }

// Slot 70 lies in the area's third sector (70 / 32 = 2), at byte 6 * 16 = 96 of it.
uint64_t slot_sector(const pdp_t* pdp, uint32_t k) {
  return pdp->start_sector + pdp->ud_off + k / ud::ITEMS_PER_SECTOR;
}

int slot_offset(uint32_t k) { return static_cast<int>(k % ud::ITEMS_PER_SECTOR) * ud::SIZE; }

// A damaged header must not send the ring's walks outside the area.
bool ring_in_range(const pdp_t* pdp) {
  // The slot arithmetic is built on 16-byte items, 32 to a sector, so other sizes in the header
  // would lead to the wrong bytes.
  return pdp->ud_item_size == ud::SIZE && pdp->sector_size == SECTOR_BYTES && pdp->ud_item_total >= 2 &&
         pdp->ud_first_item < pdp->ud_item_total && pdp->ud_last_item < pdp->ud_item_total;
}

// Rounds up so that a partly used last sector counts: 33 items are 528 bytes and take two 512-byte
// sectors. The product is 64-bit because a damaged total could overflow 32 bits.
uint64_t area_sectors(const pdp_t* pdp) {
  return (static_cast<uint64_t>(pdp->ud_item_total) * ud::SIZE + SECTOR_BYTES - 1) / SECTOR_BYTES;
}

// End of the reserved clusters, in sectors from the partition start.
uint64_t reserved_end(const pdp_t* pdp) {
  return static_cast<uint64_t>(pdp->data_off) + static_cast<uint64_t>(pdp->rev_clus) * pdp->sec_pre_clus;
}

bool area_within_reserved(const pdp_t* pdp) {
  return static_cast<uint64_t>(pdp->ud_off) + area_sectors(pdp) <= reserved_end(pdp);
}

void report_out_of_range(const char* who, const pdp_t* pdp) {
  fs_print("%s: user-data ring out of range (size %u, total %u, first %u, last %u), left alone\n", who,
           pdp->ud_item_size, pdp->ud_item_total, pdp->ud_first_item, pdp->ud_last_item);
}

// First cluster stored in slot k; 4 when its sector cannot be read.
int read_slot_cluster(pdp_t* pdp, uint32_t k, uint32_t* first_cluster) {
  buffer_head* bh = read_block(pdp->dev, slot_sector(pdp, k));
  if (!bh) return FILE_NO_SECTOR;
  *first_cluster = get_u32(bh->data, slot_offset(k) + ud::FIRST_CLUSTER);
  release_block(bh);
  return CORE_OK;
}

}  // namespace

int ud_add_item(pdp_t* pdp, uint32_t first_cluster, const uint8_t* user_data, uint32_t* item_no) {
  if (!ring_in_range(pdp)) {
    report_out_of_range("ud_add_item()", pdp);
    return UD_AREA_UNUSABLE;
  }
  if (!area_within_reserved(pdp)) {
    fs_print(
        "ud_add_item() user-data area (%llu sectors at %u) reaches past the reserved "
        "clusters (end %llu), user data not stored\n",
        static_cast<unsigned long long>(area_sectors(pdp)), pdp->ud_off,
        static_cast<unsigned long long>(reserved_end(pdp)));
    return UD_AREA_UNUSABLE;
  }
  uint32_t k = pdp->ud_last_item;
  buffer_head* bh = read_block(pdp->dev, slot_sector(pdp, k));
  if (!bh) return FILE_NO_SECTOR;
  uint8_t* item = bh->data + slot_offset(k);
  std::memcpy(item, user_data, ud::USER_DATA_LEN);
  // A file above the write head was written in the previous cycle.
  uint8_t cycle = first_cluster > pdp->current_cluster ? static_cast<uint8_t>(pdp->cycle - 1) : pdp->cycle;
  // ud_expire compares this byte with the partition's cycle. With cycle 5 and the write head at
  // 100, a file starting at 150 is stored as 4 and one at 80 as 5.
  put_u8(item, ud::CYCLE, cycle);
  put_u32(item, ud::FIRST_CLUSTER, first_cluster);
  *item_no = k;
  fs_print("ud_add_item() ud_first_item:%u, ud_last_item:%u, offset:%u\n", pdp->ud_first_item,
           pdp->ud_last_item, k % ud::ITEMS_PER_SECTOR);
  bh->dirt = 1;
  int result = write_block(bh);
  release_block(bh);
  // The index moves before ud_expire runs because the expiry walk ends at it, and save_pdp comes
  // last so that one save takes in both indexes.
  pdp->ud_last_item = next_slot(pdp, k);
  ud_expire(pdp);
  save_pdp(pdp);
  return result;
}

int ud_expire(pdp_t* pdp) {
  if (pdp->cycle == 0) return CORE_OK;
  if (!ring_in_range(pdp)) {
    report_out_of_range("ud_expire()", pdp);
    return UD_AREA_UNUSABLE;
  }
  uint32_t i = pdp->ud_first_item;
  // Bounded: a ring whose last slot is 0 is never reached by the walk.
  for (uint32_t steps = 0; i != pdp->ud_last_item; ++steps) {
    if (steps >= pdp->ud_item_total) {
      fs_print("ud area error!!!!\n");
      i = pdp->ud_last_item;  // every item has expired
      break;
    }
    buffer_head* bh = read_block(pdp->dev, slot_sector(pdp, i));
    if (!bh) return FILE_NO_SECTOR;
    uint8_t* item = bh->data + slot_offset(i);
    int item_cycle = get_u8(item, ud::CYCLE);
    uint32_t first_cluster = get_u32(item, ud::FIRST_CLUSTER);
    bool expired = item_cycle + 1 < pdp->cycle ||
                   (item_cycle + 1 == pdp->cycle && first_cluster < pdp->current_cluster);
    if (!expired) {
      release_block(bh);
      break;
    }
    fs_print("del ud fir_clus=%u\n", first_cluster);
    std::memset(item, 0, ud::SIZE);
    bh->dirt = 1;
    release_block(bh);
    i = next_slot(pdp, i);
  }
  int result = sync_disk(pdp->dev);
  pdp->ud_first_item = i;
  return result;
}

int restore_ud_area(pdp_t* pdp) {
  if (!ring_in_range(pdp)) {
    report_out_of_range("restore_ud_area", pdp);
    return UD_AREA_UNUSABLE;
  }
  uint32_t k = pdp->ud_last_item;
  fs_print("restore_ud_area add %u-->", k);
  uint32_t after = next_slot(pdp, k);
  buffer_head* bh = read_block(pdp->dev, slot_sector(pdp, after));
  if (!bh) return FILE_NO_SECTOR;
  release_block(bh);
  if (after == pdp->ud_last_item) {
    fs_print("ud area error!!!!\n");
  } else {
    pdp->ud_last_item = after - 1;
  }
  uint32_t i = pdp->ud_first_item;
  for (uint32_t steps = 0; i != pdp->ud_last_item; ++steps) {
    if (steps >= pdp->ud_item_total) {
      i = pdp->ud_last_item;  // the walk cannot reach slot 0; the ring is empty
      break;
    }
    uint32_t first_cluster = 0;
    if (read_slot_cluster(pdp, i, &first_cluster) != CORE_OK) return FILE_NO_SECTOR;
    if (first_cluster != 0) break;
    i = next_slot(pdp, i);
  }
  pdp->ud_first_item = i;
  fs_print("%u\n", i);
  return CORE_OK;
}

int init_ud_area(pdp_t* pdp) {
  if (pdp->sector_size == 0) return FILE_BAD_ARGUMENT;
  uint64_t count = static_cast<uint64_t>(pdp->ud_item_total) * pdp->ud_item_size / pdp->sector_size;
  uint64_t first = pdp->ud_off;
  // Never zero recording clusters: the area stops where the reserved clusters do.
  uint64_t end = std::min(first + count, reserved_end(pdp));
  if (end < first + count) {
    fs_print("init_ud_area: user-data area cut to %llu sectors (reserved clusters end at %llu)\n",
             static_cast<unsigned long long>(end > first ? end - first : 0),
             static_cast<unsigned long long>(reserved_end(pdp)));
  }
  if (end <= first) return CORE_OK;
  return zero_sectors(pdp->dev, pdp->start_sector + first, end - first) != CORE_OK ? FILE_WRITE_FAILED
                                                                                   : CORE_OK;
}

// Byte 10 is printed first in decimal, then bytes 9 down to 0 as two hex digits each, so the
// stored order is reversed.
void print_card_no(const uint8_t* d) {
  fs_print("CardNO: %02d %02x%02x%02x%02x%02x%02x%02x%02x%02x%02x\n", d[10], d[9], d[8], d[7], d[6], d[5],
           d[4], d[3], d[2], d[1], d[0]);
}
