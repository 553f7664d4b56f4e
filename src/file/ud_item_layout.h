// User-data item: 16 bytes in the user-data ring, 32 to a sector.
#pragma once
#include <cstdint>

namespace ud_item_layout {
constexpr int USER_DATA = 0;  // 11 bytes: card number (0-9), number printed before it (10)
constexpr int USER_DATA_LEN = 11;
constexpr int CYCLE = 11;          // u8: the partition cycle the file belongs to
constexpr int FIRST_CLUSTER = 12;  // u32: the file's first cluster; 0 = empty or deleted
constexpr int SIZE = 16;

constexpr uint32_t ITEMS_PER_SECTOR = 32;
constexpr uint32_t FORMAT_ITEM_TOTAL = 0x80000;  // 16384 sectors
}  // namespace ud_item_layout
