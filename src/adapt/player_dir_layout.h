// Player-area directory: the first sector of a partition's player area.
#pragma once
#include <cstdint>

namespace player_dir_layout {
constexpr int MAGIC = 0;     // "PLAYER2.0", NUL-terminated
constexpr int COUNT = 16;    // u32: entries in use
constexpr int ENTRIES = 20;  // 28-byte entries
constexpr int ENTRY_BYTES = 28;
constexpr int E_NAME = 0;  // 20 bytes, NUL-terminated
constexpr int E_NAME_BYTES = 20;
constexpr int E_SIZE = 20;    // u32: bytes
constexpr int E_OFFSET = 24;  // u32: bytes from the start of the player area
constexpr int SLOTS = 17;
}  // namespace player_dir_layout

constexpr char PLAYER_DIR_MAGIC[] = "PLAYER2.0";
