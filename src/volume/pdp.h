// The partition record ("pdp"): the in-memory copy of a partition header
// plus memory-only fields, one per driver slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "volume/partition_header_layout.h"

constexpr int MAX_DRIVERS = 32;
constexpr int MAX_COLLISIONS = 128;
constexpr int MAX_SECTIONS = 130;
constexpr int PARTITION_TYPES = 37;  // types 0..36
constexpr uint32_t FREE_SLOT_TYPE = 255;
constexpr uint32_t ERROR_FLAG_IO = 15;
constexpr size_t SUSPECT_TEXT_BYTES = 160;  // reason texts, NUL included

struct pdp_t;

// One time section of a partition (cluster range in time order).
struct time_section {
  pdp_t* owner;
  uint32_t start_time;
  uint32_t end_time;
  uint32_t start_cluster;  // 0 when there is no section 2
  uint32_t end_cluster;
  // State of a time search over the section (file layer).
  time_section* next;   // next section of the search list
  uint32_t cursor;      // search position (a cluster)
  int32_t state;        // -1 exhausted, 0 not searched, 1 positioned, 2 on a file start
  uint32_t found_time;  // start time of the file at the cursor
};

struct pdp_t {
  uint8_t cycle;
  uint8_t collision_changed;
  uint32_t status;
  uint32_t start_time1;
  uint32_t end_time1;
  uint32_t current_cluster;
  uint32_t start_cluster2;
  uint32_t end_cluster2;
  uint32_t start_time2;
  uint32_t end_time2;
  uint32_t sector_size;
  uint32_t sec_pre_clus;
  uint32_t rev_clus;
  uint32_t index_off;
  uint32_t temp_off;
  uint32_t dir_off;
  uint32_t data_off;
  uint32_t total_clus;
  int32_t e_clus;
  int32_t type;  // FREE_SLOT_TYPE marks a free driver slot
  uint32_t ud_off;
  uint32_t ud_item_size;
  uint32_t ud_item_total;
  uint32_t ud_first_item;
  uint32_t ud_last_item;
  uint32_t dev;  // disk number (memory)
  uint32_t saved_cluster;
  uint32_t index_sync_clus;
  pdp_t* prev_driver;  // ring of the partition's type (memory)
  pdp_t* next_driver;
  uint32_t second_dir;
  uint32_t part;  // partition number (memory)
  uint32_t player_off;
  uint32_t player_size;
  uint32_t error_flag;  // 0 healthy, ERROR_FLAG_IO after I/O errors
  uint32_t collision_off;
  uint32_t collision_count;
  int32_t current_section;
  uint32_t* collision_list;   // the slot's MAX_COLLISIONS entries
  time_section* sections;     // the slot's MAX_SECTIONS entries
  uint32_t cleared_at_mount;  // word 180, cleared by the mount
  // Memory: the section 2 that crash restore dropped at this mount (0 when
  // it dropped none); the recover scan names the reason.
  uint32_t restore_dropped_start2;
  uint32_t restore_dropped_end2;
  // Memory: whether this mount ran crash restore, and its result (0, or the
  // failing accessor's error).
  uint8_t restored_at_mount;
  int32_t restore_result;
  uint32_t log_off;
  uint32_t log_size;
  uint32_t work_dir_words[8];  // bytes 192..223
  uint64_t start_sector;       // partition's first sector (memory)
  uint32_t work_dir_word232;
  // Memory: why the header cannot describe the disk (set by the mount), or
  // empty. Such a partition stays readable; what is read from it is suspect.
  char suspect[SUSPECT_TEXT_BYTES];
  // Bytes of the header that no field interprets, kept so a save writes
  // them back unchanged.
  uint8_t raw[partition_header::RECORD_SIZE];
};

// The header fields the record keeps, one line each as (offset, member):
// the decoder and the encoder walk this one list, the width is the member's.
template <class Pdp, class Fn>
void for_each_header_field(Pdp& p, Fn&& field) {
  namespace ph = partition_header;
  field(ph::CYCLE, p.cycle);
  field(ph::COLLISION_CHANGED, p.collision_changed);
  field(ph::STATUS, p.status);
  field(ph::START_TIME1, p.start_time1);
  field(ph::END_TIME1, p.end_time1);
  field(ph::CURRENT_CLUSTER, p.current_cluster);
  field(ph::START_CLUSTER2, p.start_cluster2);
  field(ph::END_CLUSTER2, p.end_cluster2);
  field(ph::START_TIME2, p.start_time2);
  field(ph::END_TIME2, p.end_time2);
  field(ph::SECTOR_SIZE, p.sector_size);
  field(ph::SEC_PRE_CLUS, p.sec_pre_clus);
  field(ph::REV_CLUS, p.rev_clus);
  field(ph::INDEX_OFF, p.index_off);
  field(ph::TEMP_OFF, p.temp_off);
  field(ph::DIR_OFF, p.dir_off);
  field(ph::DATA_OFF, p.data_off);
  field(ph::TOTAL_CLUS, p.total_clus);
  field(ph::E_CLUS, p.e_clus);
  field(ph::TYPE, p.type);
  field(ph::UD_OFF, p.ud_off);
  field(ph::UD_ITEM_SIZE, p.ud_item_size);
  field(ph::UD_ITEM_TOTAL, p.ud_item_total);
  field(ph::UD_FIRST_ITEM, p.ud_first_item);
  field(ph::UD_LAST_ITEM, p.ud_last_item);
  field(ph::DEV, p.dev);
  field(ph::SAVED_CLUSTER, p.saved_cluster);
  field(ph::INDEX_SYNC_CLUS, p.index_sync_clus);
  field(ph::SECOND_DIR, p.second_dir);
  field(ph::PART, p.part);
  field(ph::PLAYER_OFF, p.player_off);
  field(ph::PLAYER_SIZE, p.player_size);
  field(ph::ERROR_FLAG, p.error_flag);
  field(ph::COLLISION_OFF, p.collision_off);
  field(ph::COLLISION_COUNT, p.collision_count);
  field(ph::CURRENT_SECTION, p.current_section);
  field(ph::CLEARED_AT_MOUNT, p.cleared_at_mount);
  field(ph::LOG_OFF, p.log_off);
  field(ph::LOG_SIZE, p.log_size);
  field(ph::WORK_DIR_WORDS, p.work_dir_words);
  field(ph::START_SECTOR, p.start_sector);
  field(ph::WORK_DIR_WORD_232, p.work_dir_word232);
}

// Words that hold memory pointers in a live record; saved as 0.
constexpr int HEADER_POINTER_WORDS[] = {partition_header::PREV_DRIVER, partition_header::NEXT_DRIVER,
                                        partition_header::COLLISION_LIST, partition_header::SECTION_ARRAY};

// Decode the first 336 bytes of a header sector into the record's stored
// fields (memory-only links and buffers are left alone).
void pdp_from_header(pdp_t* pdp, const uint8_t* sector);

// Encode the record into the first 336 bytes of a header sector.
void pdp_to_header(const pdp_t* pdp, uint8_t* sector);
