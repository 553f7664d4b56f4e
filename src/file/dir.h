// Directory area: one 32-byte item per cluster, read and changed through
// the sector cache. Results: 0, 4 sector not obtained, 5 cluster above
// total_clus (after the GET_DIR_ITEM message), or a flush's write error.
#pragma once
#include <cstdint>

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
int set_dir_first_item(pdp_t* pdp, uint32_t clus, uint16_t end_length, uint16_t item_num,
                       uint32_t time, bool flush);

// Fills an item in memory for the current time; stamps the repeat counter
// and advances it after an item with item_num 0. item->reserved is kept.
void make_dir_item(dir_item_t* item, uint32_t channel, uint32_t media, uint32_t record_type,
                   uint8_t img, uint8_t item_type, uint32_t up_cluster_no,
                   uint32_t first_cluster_no, uint16_t item_num, uint16_t head_length);

// The repeat counter (global, 0 at program start).
uint8_t get_repeat_counter();
void set_repeat_counter(uint8_t value);

// Format time: zero each copy whose sector is non-zero and mark the items
// of clusters below rev_clus reserved. 0, or 4.
int init_dir_area(uint32_t disk, uint64_t first_sector, uint64_t second_sector, uint32_t rev_clus,
                  uint32_t dir_size);
