// Little-endian field access at byte offsets of on-disk records.
#pragma once
#include <cstdint>

inline uint8_t get_u8(const uint8_t* p, int off) { return p[off]; }
inline uint16_t get_u16(const uint8_t* p, int off) {
  return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
inline uint32_t get_u32(const uint8_t* p, int off) {
  return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
         (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
}
inline int32_t get_i32(const uint8_t* p, int off) { return static_cast<int32_t>(get_u32(p, off)); }
inline uint64_t get_u64(const uint8_t* p, int off) {
  return static_cast<uint64_t>(get_u32(p, off)) | (static_cast<uint64_t>(get_u32(p, off + 4)) << 32);
}

inline void put_u8(uint8_t* p, int off, uint8_t v) { p[off] = v; }
inline void put_u16(uint8_t* p, int off, uint16_t v) {
  p[off] = static_cast<uint8_t>(v);
  p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, int off, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_i32(uint8_t* p, int off, int32_t v) { put_u32(p, off, static_cast<uint32_t>(v)); }
inline void put_u64(uint8_t* p, int off, uint64_t v) {
  put_u32(p, off, static_cast<uint32_t>(v));
  put_u32(p, off + 4, static_cast<uint32_t>(v >> 32));
}
