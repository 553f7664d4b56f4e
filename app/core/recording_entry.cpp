#include "core/recording_entry.h"

#include <cstring>

#include "common/le.h"

namespace {
constexpr int RESULT_START = 112;  // signed 64-bit calendar time
constexpr int RESULT_SIZE = 120;   // unsigned 64-bit bytes
}  // namespace

FindResult DecodeFindResult(const uint8_t raw[FIND_RESULT_BYTES]) {
  FindResult r{};
  size_t n = 0;
  while (n < FIND_NAME_BYTES - 1 && raw[n] != 0) ++n;
  std::memcpy(r.name, raw, n);
  r.start = static_cast<int64_t>(get_u64(raw, RESULT_START));
  r.size = get_u64(raw, RESULT_SIZE);
  return r;
}
