// Signature sector (sector 0) and partition table sector (sector 30):
// byte offsets of their fields.
#pragma once
#include <cstdint>

namespace signature_sector {
constexpr int TEXT = 0;  // "ZIZO4.1" and a terminating zero
constexpr int TEXT_SIZE = 8;
constexpr char TEXT_VALUE[TEXT_SIZE] = {'Z', 'I', 'Z', 'O', '4', '.', '1', '\0'};
}  // namespace signature_sector

namespace partition_table {
constexpr int WORD_36 = 36;  // u32, 0 in a created table
constexpr int KIND = 40;     // u32, must be 3
constexpr int VERSION = 44;  // u32, must be 1
constexpr int STATE = 48;    // u32, see STATE_*
constexpr int ENTRIES = 52;  // 4 entries of ENTRY_SIZE bytes
constexpr int ENTRY_SIZE = 64;
constexpr int MAGIC = 308;         // u32
constexpr int CLEARED_SIZE = 312;  // bytes a new table clears

constexpr uint32_t KIND_VALUE = 3;
constexpr uint32_t VERSION_VALUE = 1;
constexpr uint32_t STATE_EMPTY = 0;
constexpr uint32_t STATE_VALID = 2;
constexpr uint32_t STATE_VALID_WITH_SIGNATURE = 3;  // valid when sector 0 carries the signature
constexpr uint32_t MAGIC_VALUE = 0x55AA55AA;

constexpr int entry_offset(int i) { return ENTRIES + ENTRY_SIZE * i; }
}  // namespace partition_table

// One 64-byte entry; offsets within the entry.
namespace partition_entry {
constexpr int OLD_HEADER_SECTOR = 20;  // u32, old form: absolute header sector (start + 34)
constexpr int OLD_END = 36;            // u32, old form: end of the last partition / 4096
constexpr int IN_USE = 40;             // u32, nonzero when written by a table writer
constexpr int START = 48;              // u64
constexpr int SIZE = 56;               // u64, 0 = no partition

constexpr uint32_t OLD_HEADER_OFFSET = 34;  // header sector relative to the start
constexpr uint64_t OLD_END_UNIT = 4096;     // sectors per unit of the old end
}  // namespace partition_entry
