// Listing result record (128 bytes) filled by qv_findfirst / qv_findnext.
// Byte offsets of its fields (little-endian) and a decoder for hosts.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "common/le.h"

namespace find_result_layout {
constexpr int NAME = 0;          // 112 bytes, NUL-terminated
constexpr int NAME_BYTES = 112;
constexpr int START = 112;       // i64: calendar seconds of the recording's start
constexpr int SIZE_BYTES = 120;  // u64: bytes of the recording's stream
constexpr int RECORD_SIZE = 128;
}  // namespace find_result_layout

struct find_result {
  std::string name;
  int64_t start;   // 0 in a day listing
  uint64_t size;   // 0 in a day listing
};

inline find_result find_result_decode(const uint8_t* record) {
  namespace fr = find_result_layout;
  const char* name = reinterpret_cast<const char*>(record + fr::NAME);
  find_result r;
  r.name.assign(name, strnlen(name, fr::NAME_BYTES));
  r.start = static_cast<int64_t>(get_u64(record, fr::START));
  r.size = get_u64(record, fr::SIZE_BYTES);
  return r;
}
