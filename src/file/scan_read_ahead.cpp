#include "file/scan_read_ahead.h"

#include <vector>

#include "file/dir.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "volume/cache.h"
#include "volume/pdp.h"

uint32_t read_ahead_stops(pdp_t* pdp, int mode, uint32_t channel, uint32_t clus, uint32_t to, size_t window) {
  if (window == 0 || clus > pdp->total_clus) return clus;
  const uint64_t first = dir_item_sector(pdp, clus);
  if (dir_memo_find(pdp, first) != nullptr || peek_block(pdp->dev, first) != nullptr) return clus;
  std::vector<uint32_t> stops(window);
  stops[0] = clus;
  const size_t n = 1 + index_mirror_next_stops(pdp, mode, channel, clus, to, &stops[1], window - 1);
  std::vector<uint64_t> sectors;
  sectors.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t s = dir_item_sector(pdp, stops[i]);
    if (sectors.empty() || sectors.back() != s) sectors.push_back(s);
  }
  dir_memo_read_ahead(pdp, sectors.data(), sectors.size());
  return stops[n - 1];
}
