// Partition header (the "temp sector", 34 sectors into a partition).
// Byte offsets of its fields; the first 336 bytes form the partition record.
#pragma once
#include <cstdint>

namespace partition_header {
constexpr int CYCLE = 8;              // u8
constexpr int COLLISION_CHANGED = 9;  // u8, memory only
constexpr int STATUS = 12;            // u32, 0x55 closed, 0 recording
constexpr int START_TIME1 = 16;       // packed time
constexpr int END_TIME1 = 20;
constexpr int CURRENT_CLUSTER = 24;
constexpr int START_CLUSTER2 = 28;
constexpr int END_CLUSTER2 = 32;
constexpr int START_TIME2 = 36;
constexpr int END_TIME2 = 40;
constexpr int SECTOR_SIZE = 44;
constexpr int SEC_PRE_CLUS = 48;
constexpr int REV_CLUS = 56;
constexpr int INDEX_OFF = 60;
constexpr int TEMP_OFF = 64;
constexpr int DIR_OFF = 68;
constexpr int DATA_OFF = 72;
constexpr int TOTAL_CLUS = 76;
constexpr int E_CLUS = 80;  // i32
constexpr int TYPE = 84;    // i32
constexpr int UD_OFF = 88;
constexpr int UD_ITEM_SIZE = 92;
constexpr int UD_ITEM_TOTAL = 96;
constexpr int UD_FIRST_ITEM = 100;
constexpr int UD_LAST_ITEM = 104;
constexpr int DEV = 108;  // memory only
constexpr int SAVED_CLUSTER = 112;
constexpr int INDEX_SYNC_CLUS = 116;
constexpr int PREV_DRIVER = 120;  // memory only
constexpr int NEXT_DRIVER = 124;  // memory only
constexpr int SECOND_DIR = 136;
constexpr int PART = 140;  // memory only
constexpr int PLAYER_OFF = 144;
constexpr int PLAYER_SIZE = 148;
constexpr int ERROR_FLAG = 152;
constexpr int COLLISION_OFF = 156;
constexpr int COLLISION_COUNT = 160;
constexpr int CURRENT_SECTION = 164;   // i32
constexpr int COLLISION_LIST = 168;    // memory only
constexpr int SECTION_ARRAY = 172;     // memory only
constexpr int CLEARED_AT_MOUNT = 180;  // memory only
constexpr int LOG_OFF = 184;
constexpr int LOG_SIZE = 188;
constexpr int WORK_DIR_WORDS = 192;     // 8 x u32
constexpr int START_SECTOR = 224;       // u64, memory only
constexpr int WORK_DIR_WORD_232 = 232;  // u32
constexpr int MAGIC = 328;
constexpr int RECORD_SIZE = 336;

constexpr uint32_t MAGIC_VALUE = 0x55AA55AA;
constexpr uint32_t STATUS_CLOSED = 0x55;
constexpr uint32_t HEADER_SECTOR = 34;  // temp_off written by the format
}  // namespace partition_header
