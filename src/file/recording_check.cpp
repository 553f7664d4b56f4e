/*
 * Tests a first item against its partition in a fixed order; the first test that fails writes its
 * reason to why.
 */
#include "file/recording_check.h"

#include <cstdint>
#include <cstdio>

#include "file/dir_item_layout.h"
#include "volume/pdp.h"

bool recording_is_plausible(const pdp_t* p, const dir_item_t& first, char* why, size_t why_size) {
  const uint32_t k = p->sec_pre_clus;
  const uint32_t down = first.down_cluster_no;
  // DOWN_OPEN is no cluster number: it counts neither as a link nor, below, as the file's end.
  const bool links_on = down != 0 && down != dir_item_layout::DOWN_OPEN;
  if (p->suspect[0] != '\0') {
    std::snprintf(why, why_size, "its partition is suspect: %s", p->suspect);
  } else if (first.end_length == 0 || first.end_length > k) {
    std::snprintf(why, why_size, "its last cluster claims %u data sectors of %u", first.end_length, k);
  } else if (first.item_num == 0 && links_on) {
    std::snprintf(why, why_size, "its first item counts no further cluster, yet links to cluster %u", down);
  } else if (first.item_num != 0 && down == 0) {
    std::snprintf(why, why_size, "its first item counts %u further clusters, yet the file ends there",
                  first.item_num);
  } else if (uint64_t{first.item_num} * k + first.end_length <= first.head_length) {
    // With k 2048, item_num 2 and end_length 100 the file has 4196 sectors, so a head_length of
    // 4196 or more ends here.
    std::snprintf(why, why_size, "it holds no data after its %u-sector header", first.head_length);
  } else {
    return true;
  }
  return false;
}
