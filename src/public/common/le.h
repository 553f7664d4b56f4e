// Little-endian field access at byte offsets of on-disk records.
#pragma once
#include <cstddef>
#include <cstdint>

// None of these accessors checks bounds: the caller must know that off and the field's full width
// lie inside the record.
inline uint8_t get_u8(const uint8_t* p, int off) { return p[off]; }
inline uint16_t get_u16(const uint8_t* p, int off) {
  return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
// Joining single bytes works at unaligned offsets and on hosts of either byte order: 78 56 34 12
// gives 0x12345678. Each byte is widened to unsigned first, since a top byte of 0x80 or more
// shifted by 24 would not fit an int.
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
// The cast keeps the bit pattern, so -1 is stored as four 0xFF bytes and get_i32 returns -1 again.
inline void put_i32(uint8_t* p, int off, int32_t v) { put_u32(p, off, static_cast<uint32_t>(v)); }
inline void put_u64(uint8_t* p, int off, uint64_t v) {
  put_u32(p, off, static_cast<uint32_t>(v));
  put_u32(p, off + 4, static_cast<uint32_t>(v >> 32));
}

// The same, chosen by the field's type, so that a record can list its fields
// once as (offset, member) and its decoder and encoder walk that one list.
inline void get_le(const uint8_t* p, int off, uint8_t& v) { v = get_u8(p, off); }
inline void get_le(const uint8_t* p, int off, uint16_t& v) { v = get_u16(p, off); }
inline void get_le(const uint8_t* p, int off, uint32_t& v) { v = get_u32(p, off); }
inline void get_le(const uint8_t* p, int off, int32_t& v) { v = get_i32(p, off); }
inline void get_le(const uint8_t* p, int off, uint64_t& v) { v = get_u64(p, off); }
// N comes from the member itself, so the count cannot drift from the record. Element i is read at
// off + i * sizeof(T): a uint32_t[8] at offset 0 takes bytes 0 to 31.
template <class T, size_t N>
void get_le(const uint8_t* p, int off, T (&v)[N]) {
  for (size_t i = 0; i < N; ++i) get_le(p, off + static_cast<int>(i * sizeof(T)), v[i]);
}

// The member's type alone sets the width written: widening a uint16_t member to uint32_t would
// also overwrite the two bytes after it. A type without an overload, such as int64_t, does not
// compile.
inline void put_le(uint8_t* p, int off, const uint8_t& v) { put_u8(p, off, v); }
inline void put_le(uint8_t* p, int off, const uint16_t& v) { put_u16(p, off, v); }
inline void put_le(uint8_t* p, int off, const uint32_t& v) { put_u32(p, off, v); }
inline void put_le(uint8_t* p, int off, const int32_t& v) { put_i32(p, off, v); }
inline void put_le(uint8_t* p, int off, const uint64_t& v) { put_u64(p, off, v); }
template <class T, size_t N>
void put_le(uint8_t* p, int off, const T (&v)[N]) {
  for (size_t i = 0; i < N; ++i) put_le(p, off + static_cast<int>(i * sizeof(T)), v[i]);
}
