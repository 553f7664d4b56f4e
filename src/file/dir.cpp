// Directory items: place, decoding and the accessors over the sector cache.
#include "file/dir.h"

#include <cstring>

#include "common/le.h"
#include "common/print.h"
#include "file/dir_item_layout.h"
#include "file/dir_memo.h"
#include "core_result.h"
#include "file/reserved_area.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace L = dir_item_layout;

static uint8_t g_repeat_counter = 0;

// The volume layer's time sections take their clusters' times from here: the
// file layer registers them as the program starts, wherever it is linked.
static const cluster_times DIRECTORY_TIMES = {get_dir_item_time, get_dir_item_time1};
static const bool g_times_registered = (set_cluster_times(&DIRECTORY_TIMES), true);

uint8_t get_repeat_counter() { return g_repeat_counter; }
void set_repeat_counter(uint8_t value) { g_repeat_counter = value; }

// Decoding and encoding walk the same field list, so a field's offset cannot differ between
// reading and writing.
void dir_item_decode(const uint8_t* b, dir_item_t* item) {
  for_each_dir_item_field(*item, [b](int offset, auto& member) { get_le(b, offset, member); });
}

void dir_item_encode(const dir_item_t* item, uint8_t* b) {
  for_each_dir_item_field(*item, [b](int offset, const auto& member) { put_le(b, offset, member); });
}

// The channel has six bits: the low four in item_attr, the high two at the bottom of item_attr2.
uint32_t dir_item_channel(const dir_item_t* item) {
  return ((item->item_attr2 & 3u) << 4) | (item->item_attr & 0x0Fu);
}
uint32_t dir_item_media(const dir_item_t* item) { return (item->item_attr >> 4) & 3u; }
// The record type's upper six bits stay in place in item_attr2; its lowest two are the top bits of
// item_attr.
uint32_t dir_item_record_type(const dir_item_t* item) {
  return (item->item_attr2 & 0xFCu) | (item->item_attr >> 6);
}
bool dir_item_is_first(const dir_item_t* item) {
  return item->item_type == L::TYPE_FIRST || item->item_type == L::TYPE_FIRST_SECOND;
}

// Items lie in cluster order, one per cluster, so the number alone gives the place: the quotient
// picks the sector here, the remainder picks the bytes in dir_item_offset.
uint64_t dir_item_sector(const pdp_t* pdp, uint32_t clus) {
  return pdp->start_sector + pdp->dir_off + clus / L::ITEMS_PER_SECTOR;
}
int dir_item_offset(uint32_t clus) { return static_cast<int>(clus % L::ITEMS_PER_SECTOR) * L::SIZE; }

// Range check and cache lookup shared by the accessors; line names the caller.
static int obtain_item(pdp_t* pdp, uint32_t clus, int line, buffer_head** bh, uint8_t** item) {
  // total_clus itself is accepted, so valid numbers run from 0 to total_clus inclusive.
  if (clus > pdp->total_clus) {
    fs_print("GET_DIR_ITEM(%d %d) total:%d failed line:%d!!!!!!!!!!!!\n", static_cast<int>(pdp->dev),
             static_cast<int>(clus), static_cast<int>(pdp->total_clus), line);
    return FILE_CLUSTER_OUT_OF_RANGE;
  }
  *bh = read_block(pdp->dev, dir_item_sector(pdp, clus));
  if (*bh == nullptr) return FILE_NO_SECTOR;
  *item = (*bh)->data + dir_item_offset(clus);
  // On success the caller holds the buffer and must release it. The item pointer leads into that
  // buffer, so it is used before the release.
  return 0;
}

// Reads one item's raw bytes through `read`; line names the caller.
template <typename Read>
static int read_item(pdp_t* pdp, uint32_t clus, int line, Read read) {
  if (clus <= pdp->total_clus) {
    if (const uint8_t* kept = dir_memo_find(pdp, dir_item_sector(pdp, clus))) {
      read(kept + dir_item_offset(clus));
      return 0;
    }
  }
  buffer_head* bh;
  uint8_t* raw;
  int err = obtain_item(pdp, clus, line, &bh, &raw);
  if (err != CORE_OK) return err;
  read(raw);
  dir_memo_keep(pdp, bh->blocknr, bh->data);
  release_block(bh);
  return 0;
}

// Changes one item's raw bytes through `edit`, marks the sector, writes it
// when asked, and lets it go.
template <typename Edit>
static int change_item(pdp_t* pdp, uint32_t clus, int line, bool flush, Edit edit) {
  buffer_head* bh;
  uint8_t* raw;
  int err = obtain_item(pdp, clus, line, &bh, &raw);
  if (err != CORE_OK) return err;
  edit(raw);
  bh->dirt = 1;
  dir_memo_note_change(bh->dev, bh->blocknr, bh->data);
  int result = flush ? write_block(bh) : 0;
  release_block(bh);
  return result;
}

int get_dir_item_info(pdp_t* pdp, uint32_t clus, dir_item_t* item) {
  return read_item(pdp, clus, __LINE__, [&](const uint8_t* raw) { dir_item_decode(raw, item); });
}

int get_dir_item_time(pdp_t* pdp, uint32_t clus, uint32_t* time) {
  return read_item(pdp, clus, __LINE__, [&](const uint8_t* raw) { *time = get_u32(raw, L::START_TIME); });
}

int get_dir_item_time1(pdp_t* pdp, uint32_t clus, uint32_t* time) {
  dir_item_t item;
  int err = get_dir_item_info(pdp, clus, &item);
  if (err != CORE_OK) return err;
  if (item.down_cluster_no != 0 && item.down_cluster_no != L::DOWN_OPEN)
    return get_dir_item_time(pdp, item.down_cluster_no, time);
  // An item never covers an empty interval.
  *time = item.end_time == item.start_time ? time_add(item.end_time, 1) : item.end_time;
  return CORE_OK;
}

int set_dir_item_info(pdp_t* pdp, uint32_t clus, const dir_item_t* item, bool flush) {
  return change_item(pdp, clus, __LINE__, flush, [&](uint8_t* raw) { dir_item_encode(item, raw); });
}

int set_dir_item_end_time(pdp_t* pdp, uint32_t clus, uint32_t time, bool flush) {
  return change_item(pdp, clus, __LINE__, flush, [&](uint8_t* raw) { put_u32(raw, L::END_TIME, time); });
}

int set_dir_item_down_clus(pdp_t* pdp, uint32_t clus, uint32_t next_clus_no, bool flush) {
  buffer_head* bh;
  uint8_t* raw;
  int err = obtain_item(pdp, clus, __LINE__, &bh, &raw);
  if (err != CORE_OK) return err;
  put_u32(raw, L::DOWN_CLUSTER_NO, next_clus_no);
  // Marked dirty so an eviction cannot drop the link. When the next item
  // shares the sector, the caller's write of that item carries it to disk.
  bh->dirt = 1;
  dir_memo_note_change(bh->dev, bh->blocknr, bh->data);
  bool other_sector = clus / L::ITEMS_PER_SECTOR != next_clus_no / L::ITEMS_PER_SECTOR;
  int result = flush && other_sector ? write_block(bh) : 0;
  release_block(bh);
  return result;
}

// Only the up link is changed; the down link has its own setter, set_dir_item_down_clus.
int set_dir_item_ud_no(pdp_t* pdp, uint32_t clus, uint32_t ud_no, bool flush) {
  return change_item(pdp, clus, __LINE__, flush,
                     [&](uint8_t* raw) { put_u32(raw, L::UP_CLUSTER_NO, ud_no); });
}

// Closes a chain: the down link becomes 0 in place of the DOWN_OPEN that make_dir_item sets. All
// three fields change in one edit, so a flush writes the sector once.
int set_dir_last_item(pdp_t* pdp, uint32_t clus, uint16_t end_length, uint32_t time, bool flush) {
  return change_item(pdp, clus, __LINE__, flush, [&](uint8_t* raw) {
    put_u32(raw, L::END_TIME, time);
    put_u16(raw, L::END_LENGTH, end_length);
    put_u32(raw, L::DOWN_CLUSTER_NO, 0);
  });
}

// Leaves the down link as it is, since the first item may have followers.
int set_dir_first_item(pdp_t* pdp, uint32_t clus, uint16_t end_length, uint16_t item_num, uint32_t time,
                       bool flush) {
  return change_item(pdp, clus, __LINE__, flush, [&](uint8_t* raw) {
    put_u32(raw, L::END_TIME, time);
    put_u16(raw, L::END_LENGTH, end_length);
    put_u16(raw, L::ITEM_NUM, item_num);
  });
}

// Fills the item in memory only; set_dir_item_info stores it. Start and end are the same instant,
// so until the end time or link changes get_dir_item_time1 reports an interval of one second.
void make_dir_item(dir_item_t* item, uint32_t channel, uint32_t media, uint32_t record_type, uint8_t img,
                   uint8_t item_type, uint32_t up_cluster_no, uint32_t first_cluster_no, uint16_t item_num,
                   uint16_t head_length) {
  uint32_t now = time_now();
  item->item_type = item_type;
  // Channel 37, media 2 and record type 7 give 0x05 | 0x20 | 0xC0 = 0xE5 here and 0x02 | 0x04 =
  // 0x06 in item_attr2. Channel bits above the sixth are dropped.
  item->item_attr = static_cast<uint8_t>((channel & 0x0F) | ((media & 3) << 4) | ((record_type & 3) << 6));
  item->item_attr2 = static_cast<uint8_t>(((channel >> 4) & 3) | (record_type & 0xFC));
  item->item_num = item_num;
  item->start_time = now;
  item->end_time = now;
  item->down_cluster_no = L::DOWN_OPEN;
  item->end_length = 0;
  item->head_length = head_length;
  item->up_cluster_no = up_cluster_no;
  item->first_cluster_no = first_cluster_no;
  item->img = img;
  item->repeat = g_repeat_counter;
  // The item numbered 0 carries the value from before this step, and items made afterwards carry
  // the new one. The counter wraps from 255 to 0.
  if (item_num == 0) ++g_repeat_counter;
}

// Zeroes one copy, then marks the reserved clusters' items.
static int init_dir_copy(uint32_t disk, uint64_t first, uint32_t rev_clus, uint32_t dir_size) {
  return init_reserved_area(
      disk, first, dir_size, rev_clus, L::ITEMS_PER_SECTOR,
      [](uint8_t* data, uint32_t i) { data[i * L::SIZE + L::ITEM_TYPE] = L::TYPE_RESERVED; });
}

int init_dir_area(uint32_t disk, uint64_t first_sector, uint64_t second_sector, uint32_t rev_clus,
                  uint32_t dir_size) {
  dir_memo_forget_all();
  const uint64_t copies[2] = {first_sector, second_sector};
  for (uint64_t start : copies) {
    if (start == 0) continue;
    int err = init_dir_copy(disk, start, rev_clus, dir_size);
    if (err != CORE_OK) return err;
  }
  return CORE_OK;
}
