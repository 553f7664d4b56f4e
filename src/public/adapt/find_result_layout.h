// Listing result record (128 bytes) filled by qv_findfirst / qv_findnext.
// Byte offsets of its fields (little-endian) and a decoder for hosts.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/le.h"

namespace find_result_layout {
constexpr int NAME = 0;  // 112 bytes, NUL-terminated
constexpr int NAME_BYTES = 112;
constexpr int START = 112;       // i64: calendar seconds of the recording's start
constexpr int SIZE_BYTES = 120;  // u64: bytes of the recording's stream
constexpr int RECORD_SIZE = 128;
}  // namespace find_result_layout

// The record, decoded.
struct find_result {
  char name[find_result_layout::NAME_BYTES];  // always NUL-terminated once decoded
  int64_t start;                              // calendar seconds of the recording's start; 0 in a day listing
  uint64_t size;                              // bytes of the recording's stream; 0 in a day listing
};

// The name is cut at its first NUL or at NAME_BYTES - 1 characters.
inline find_result find_result_decode(const uint8_t* record) {
  namespace fr = find_result_layout;
  find_result r{};
  const char* name = reinterpret_cast<const char*>(record + fr::NAME);
  std::memcpy(r.name, name, strnlen(name, fr::NAME_BYTES - 1));
  r.start = static_cast<int64_t>(get_u64(record, fr::START));
  r.size = get_u64(record, fr::SIZE_BYTES);
  return r;
}
