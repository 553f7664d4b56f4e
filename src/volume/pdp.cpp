#include "volume/pdp.h"

#include <cstring>

#include "common/le.h"
#include "volume/partition_header_layout.h"

namespace ph = partition_header;

void pdp_from_header(pdp_t* p, const uint8_t* s) {
  std::memcpy(p->raw, s, ph::RECORD_SIZE);
  p->cycle = get_u8(s, ph::CYCLE);
  p->collision_changed = get_u8(s, ph::COLLISION_CHANGED);
  p->status = get_u32(s, ph::STATUS);
  p->start_time1 = get_u32(s, ph::START_TIME1);
  p->end_time1 = get_u32(s, ph::END_TIME1);
  p->current_cluster = get_u32(s, ph::CURRENT_CLUSTER);
  p->start_cluster2 = get_u32(s, ph::START_CLUSTER2);
  p->end_cluster2 = get_u32(s, ph::END_CLUSTER2);
  p->start_time2 = get_u32(s, ph::START_TIME2);
  p->end_time2 = get_u32(s, ph::END_TIME2);
  p->sector_size = get_u32(s, ph::SECTOR_SIZE);
  p->sec_pre_clus = get_u32(s, ph::SEC_PRE_CLUS);
  p->rev_clus = get_u32(s, ph::REV_CLUS);
  p->index_off = get_u32(s, ph::INDEX_OFF);
  p->temp_off = get_u32(s, ph::TEMP_OFF);
  p->dir_off = get_u32(s, ph::DIR_OFF);
  p->data_off = get_u32(s, ph::DATA_OFF);
  p->total_clus = get_u32(s, ph::TOTAL_CLUS);
  p->e_clus = get_i32(s, ph::E_CLUS);
  p->type = get_i32(s, ph::TYPE);
  p->ud_off = get_u32(s, ph::UD_OFF);
  p->ud_item_size = get_u32(s, ph::UD_ITEM_SIZE);
  p->ud_item_total = get_u32(s, ph::UD_ITEM_TOTAL);
  p->ud_first_item = get_u32(s, ph::UD_FIRST_ITEM);
  p->ud_last_item = get_u32(s, ph::UD_LAST_ITEM);
  p->dev = get_u32(s, ph::DEV);
  p->saved_cluster = get_u32(s, ph::SAVED_CLUSTER);
  p->index_sync_clus = get_u32(s, ph::INDEX_SYNC_CLUS);
  p->second_dir = get_u32(s, ph::SECOND_DIR);
  p->part = get_u32(s, ph::PART);
  p->player_off = get_u32(s, ph::PLAYER_OFF);
  p->player_size = get_u32(s, ph::PLAYER_SIZE);
  p->error_flag = get_u32(s, ph::ERROR_FLAG);
  p->collision_off = get_u32(s, ph::COLLISION_OFF);
  p->collision_count = get_u32(s, ph::COLLISION_COUNT);
  p->current_section = get_i32(s, ph::CURRENT_SECTION);
  p->cleared_at_mount = get_u32(s, ph::CLEARED_AT_MOUNT);
  p->log_off = get_u32(s, ph::LOG_OFF);
  p->log_size = get_u32(s, ph::LOG_SIZE);
  for (int i = 0; i < 8; ++i) p->work_dir_words[i] = get_u32(s, ph::WORK_DIR_WORDS + 4 * i);
  p->start_sector = get_u64(s, ph::START_SECTOR);
  p->work_dir_word232 = get_u32(s, ph::WORK_DIR_WORD_232);
}

void pdp_to_header(const pdp_t* p, uint8_t* s) {
  std::memcpy(s, p->raw, ph::RECORD_SIZE);
  put_u8(s, ph::CYCLE, p->cycle);
  put_u8(s, ph::COLLISION_CHANGED, p->collision_changed);
  put_u32(s, ph::STATUS, p->status);
  put_u32(s, ph::START_TIME1, p->start_time1);
  put_u32(s, ph::END_TIME1, p->end_time1);
  put_u32(s, ph::CURRENT_CLUSTER, p->current_cluster);
  put_u32(s, ph::START_CLUSTER2, p->start_cluster2);
  put_u32(s, ph::END_CLUSTER2, p->end_cluster2);
  put_u32(s, ph::START_TIME2, p->start_time2);
  put_u32(s, ph::END_TIME2, p->end_time2);
  put_u32(s, ph::SECTOR_SIZE, p->sector_size);
  put_u32(s, ph::SEC_PRE_CLUS, p->sec_pre_clus);
  put_u32(s, ph::REV_CLUS, p->rev_clus);
  put_u32(s, ph::INDEX_OFF, p->index_off);
  put_u32(s, ph::TEMP_OFF, p->temp_off);
  put_u32(s, ph::DIR_OFF, p->dir_off);
  put_u32(s, ph::DATA_OFF, p->data_off);
  put_u32(s, ph::TOTAL_CLUS, p->total_clus);
  put_i32(s, ph::E_CLUS, p->e_clus);
  put_i32(s, ph::TYPE, p->type);
  put_u32(s, ph::UD_OFF, p->ud_off);
  put_u32(s, ph::UD_ITEM_SIZE, p->ud_item_size);
  put_u32(s, ph::UD_ITEM_TOTAL, p->ud_item_total);
  put_u32(s, ph::UD_FIRST_ITEM, p->ud_first_item);
  put_u32(s, ph::UD_LAST_ITEM, p->ud_last_item);
  put_u32(s, ph::DEV, p->dev);
  put_u32(s, ph::SAVED_CLUSTER, p->saved_cluster);
  put_u32(s, ph::INDEX_SYNC_CLUS, p->index_sync_clus);
  // Links and buffers are pointers in memory; their stored words mean nothing.
  put_u32(s, ph::PREV_DRIVER, 0);
  put_u32(s, ph::NEXT_DRIVER, 0);
  put_u32(s, ph::SECOND_DIR, p->second_dir);
  put_u32(s, ph::PART, p->part);
  put_u32(s, ph::PLAYER_OFF, p->player_off);
  put_u32(s, ph::PLAYER_SIZE, p->player_size);
  put_u32(s, ph::ERROR_FLAG, p->error_flag);
  put_u32(s, ph::COLLISION_OFF, p->collision_off);
  put_u32(s, ph::COLLISION_COUNT, p->collision_count);
  put_i32(s, ph::CURRENT_SECTION, p->current_section);
  put_u32(s, ph::COLLISION_LIST, 0);
  put_u32(s, ph::SECTION_ARRAY, 0);
  put_u32(s, ph::CLEARED_AT_MOUNT, p->cleared_at_mount);
  put_u32(s, ph::LOG_OFF, p->log_off);
  put_u32(s, ph::LOG_SIZE, p->log_size);
  for (int i = 0; i < 8; ++i) put_u32(s, ph::WORK_DIR_WORDS + 4 * i, p->work_dir_words[i]);
  put_u64(s, ph::START_SECTOR, p->start_sector);
  put_u32(s, ph::WORK_DIR_WORD_232, p->work_dir_word232);
}
