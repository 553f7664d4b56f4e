// Directory item: 32 bytes per cluster in the directory area.
// Byte offsets of its fields (all unsigned, little-endian).
#pragma once
#include <cstdint>

namespace dir_item_layout {
constexpr int ITEM_TYPE = 0;          // u8, see the TYPE_ values
constexpr int ITEM_ATTR = 1;          // u8: channel bits 0-3, media kind 4-5, record type bits 0-1 in 6-7
constexpr int ITEM_NUM = 2;           // u16: position in the file; last position in a first item
constexpr int START_TIME = 4;         // packed time
constexpr int END_TIME = 8;           // packed time; whole file's end in a first item
constexpr int DOWN_CLUSTER_NO = 12;   // u32: next cluster, DOWN_OPEN while growing, 0 when closed
constexpr int END_LENGTH = 16;        // u16: data sectors in the file's last cluster
constexpr int HEAD_LENGTH = 18;       // u16: summary-header sectors at the file's start
constexpr int UP_CLUSTER_NO = 20;     // u32: previous cluster; user-data item number in a first item
constexpr int FIRST_CLUSTER_NO = 24;  // u32: the file's first cluster
constexpr int IMG = 28;               // u8: image size class
constexpr int ITEM_ATTR2 = 29;        // u8: channel bits 4-5 in 0-1, record type bits 2-7 in 2-7
constexpr int REPEAT = 30;            // u8: repeat counter when the item was made
constexpr int RESERVED = 31;          // u8, 0
constexpr int SIZE = 32;

constexpr int ITEMS_PER_SECTOR = 16;

constexpr uint8_t TYPE_UNUSED = 0;
constexpr uint8_t TYPE_FIRST = 1;         // first cluster of a file
constexpr uint8_t TYPE_NEXT = 2;          // further cluster of a file
constexpr uint8_t TYPE_FIRST_SECOND = 3;  // first cluster of a file of the second kind
constexpr uint8_t TYPE_RESERVED = 0xFE;   // reserved cluster below rev_clus

constexpr uint32_t DOWN_OPEN = 0xFFFFFFFF;  // successor not yet known

constexpr uint32_t FIRST_DIR_START_SEC = 187;
}  // namespace dir_item_layout
