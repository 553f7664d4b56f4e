/*
 * Turns the raw bytes of a listing record into a FindResult; the result starts zeroed and takes at
 * most FIND_NAME_BYTES - 1 name bytes, stopping at a NUL.
 */
#include "core/recording_entry.h"

#include <cstring>

#include "adapt/find_result_layout.h"
#include "common/le.h"

static_assert(find_result_layout::RECORD_SIZE == FIND_RESULT_BYTES);
static_assert(find_result_layout::NAME_BYTES == FIND_NAME_BYTES);

FindResult DecodeFindResult(const uint8_t raw[FIND_RESULT_BYTES]) {
  FindResult r{};
  size_t n = 0;
  while (n < FIND_NAME_BYTES - 1 && raw[n] != 0) ++n;
  std::memcpy(r.name, raw, n);
  r.start = static_cast<int64_t>(get_u64(raw, find_result_layout::START));
  r.size = get_u64(raw, find_result_layout::SIZE_BYTES);
  return r;
}
