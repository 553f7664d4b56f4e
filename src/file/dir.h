// Directory area: one 32-byte item per cluster, read and changed through
// the sector cache. Results: CORE_OK, FILE_NO_SECTOR, FILE_CLUSTER_OUT_OF_RANGE
// for a cluster above total_clus (after the GET_DIR_ITEM message), or a
// flush's write error.
#pragma once
#include <cstdint>

#include "file/dir_item_layout.h"

struct pdp_t;

// Decoded directory item; dir_item_decode/encode move it to and from the
// 32 on-disk bytes at the offsets of dir_item_layout.h.
struct dir_item_t {
  uint8_t item_type;
  uint8_t item_attr;
  uint16_t item_num;
  uint32_t start_time;
  uint32_t end_time;
  uint32_t down_cluster_no;
  uint16_t end_length;
  uint16_t head_length;
  uint32_t up_cluster_no;
  uint32_t first_cluster_no;
  uint8_t img;
  uint8_t item_attr2;
  uint8_t repeat;
  uint8_t reserved;
};

// The item's fields, one line each as (offset, member): the decoder and the
// encoder walk this one list, the width is the member's.
template <class Item, class Fn>
void for_each_dir_item_field(Item& item, Fn&& field) {
  namespace L = dir_item_layout;
  field(L::ITEM_TYPE, item.item_type);
  field(L::ITEM_ATTR, item.item_attr);
  field(L::ITEM_NUM, item.item_num);
  field(L::START_TIME, item.start_time);
  field(L::END_TIME, item.end_time);
  field(L::DOWN_CLUSTER_NO, item.down_cluster_no);
  field(L::END_LENGTH, item.end_length);
  field(L::HEAD_LENGTH, item.head_length);
  field(L::UP_CLUSTER_NO, item.up_cluster_no);
  field(L::FIRST_CLUSTER_NO, item.first_cluster_no);
  field(L::IMG, item.img);
  field(L::ITEM_ATTR2, item.item_attr2);
  field(L::REPEAT, item.repeat);
  field(L::RESERVED, item.reserved);
}

void dir_item_decode(const uint8_t* bytes, dir_item_t* item);
void dir_item_encode(const dir_item_t* item, uint8_t* bytes);

// Split fields.
uint32_t dir_item_channel(const dir_item_t* item);      // 6 bits, 0-based
uint32_t dir_item_media(const dir_item_t* item);        // 2 video, 0 picture
uint32_t dir_item_record_type(const dir_item_t* item);  // 0 R, 1 A, 2 M, 3 C, 4 H
bool dir_item_is_first(const dir_item_t* item);         // item_type 1 or 3

// Sector holding the item of a cluster, and the item's byte offset in it.
uint64_t dir_item_sector(const pdp_t* pdp, uint32_t clus);
int dir_item_offset(uint32_t clus);

int get_dir_item_info(pdp_t* pdp, uint32_t clus, dir_item_t* item);
int get_dir_item_time(pdp_t* pdp, uint32_t clus, uint32_t* time);
// Effective end: the next cluster's start when linked, else end_time,
// one second later when it equals start_time.
int get_dir_item_time1(pdp_t* pdp, uint32_t clus, uint32_t* time);

int set_dir_item_info(pdp_t* pdp, uint32_t clus, const dir_item_t* item, bool flush);
int set_dir_item_end_time(pdp_t* pdp, uint32_t clus, uint32_t time, bool flush);
// Does not mark the sector dirty; with flush, writes it now only when the
// next cluster's item lies in another sector.
int set_dir_item_down_clus(pdp_t* pdp, uint32_t clus, uint32_t next_clus_no, bool flush);
int set_dir_item_ud_no(pdp_t* pdp, uint32_t clus, uint32_t ud_no, bool flush);
int set_dir_last_item(pdp_t* pdp, uint32_t clus, uint16_t end_length, uint32_t time, bool flush);
int set_dir_first_item(pdp_t* pdp, uint32_t clus, uint16_t end_length, uint16_t item_num, uint32_t time,
                       bool flush);

// Fills an item in memory for the current time; stamps the repeat counter
// and advances it after an item with item_num 0. item->reserved is kept.
void make_dir_item(dir_item_t* item, uint32_t channel, uint32_t media, uint32_t record_type, uint8_t img,
                   uint8_t item_type, uint32_t up_cluster_no, uint32_t first_cluster_no, uint16_t item_num,
                   uint16_t head_length);

// The repeat counter (global, 0 at program start).
uint8_t get_repeat_counter();
void set_repeat_counter(uint8_t value);

// Format time: zero each copy whose sector is non-zero and mark the items
// of clusters below rev_clus reserved. CORE_OK, or FILE_NO_SECTOR.
int init_dir_area(uint32_t disk, uint64_t first_sector, uint64_t second_sector, uint32_t rev_clus,
                  uint32_t dir_size);
