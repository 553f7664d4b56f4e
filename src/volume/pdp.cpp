/*
 * Copies a partition header between sector bytes and the record; the raw bytes move first, so
 * listed fields overwrite them, and pointer words are zeroed last.
 */
#include "volume/pdp.h"

#include <cstring>

#include "common/le.h"
#include "volume/partition_header_layout.h"

namespace ph = partition_header;

void pdp_from_header(pdp_t* p, const uint8_t* s) {
  std::memcpy(p->raw, s, ph::RECORD_SIZE);
  for_each_header_field(*p, [s](int offset, auto& member) { get_le(s, offset, member); });
}

void pdp_to_header(const pdp_t* p, uint8_t* s) {
  std::memcpy(s, p->raw, ph::RECORD_SIZE);
  for_each_header_field(*p, [s](int offset, const auto& member) { put_le(s, offset, member); });
  for (int offset : HEADER_POINTER_WORDS) put_u32(s, offset, 0);
}
