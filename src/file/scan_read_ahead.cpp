/*
 * Turns the coming stops of a scan into directory sectors without neighbouring repeats and passes
 * them to the directory memo in one call.
 */
#include "file/scan_read_ahead.h"

#include <vector>

#include "file/dir.h"
#include "file/dir_memo.h"
#include "file/index_mirror.h"
#include "volume/cache.h"
#include "volume/pdp.h"

namespace {
constexpr uint64_t SPAN_SECTORS = 2048;  // 1 MiB
}  // namespace

void read_ahead_stops(pdp_t* pdp, int mode, uint32_t channel, uint32_t clus, uint32_t to, size_t window) {
  if (window == 0 || clus > pdp->total_clus) return;
  const uint64_t first = dir_item_sector(pdp, clus);
  // A hit returns before the index mirror is searched, so stops covered by an earlier batch stay
  // cheap.
  if (dir_memo_find(pdp, first) != nullptr || peek_block(pdp->dev, first) != nullptr) return;
  std::vector<uint32_t> stops(window);
  stops[0] = clus;
  size_t n = 1 + index_mirror_next_stops(pdp, mode, channel, clus, to, &stops[1], window - 1);
  while (n > 1 && dir_item_sector(pdp, stops[n - 1]) - first >= SPAN_SECTORS) --n;
  read_ahead_items(pdp, stops.data(), n);
}

void read_ahead_items(pdp_t* pdp, const uint32_t* clusters, size_t count) {
  std::vector<uint64_t> sectors;
  sectors.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Ascending input means every later cluster is out of range too.
    if (clusters[i] > pdp->total_clus) break;
    const uint64_t s = dir_item_sector(pdp, clusters[i]);
    // Comparing with the last sector suffices for ascending clusters: 7, 7, 8 becomes 7, 8.
    if (sectors.empty() || sectors.back() != s) sectors.push_back(s);
  }
  dir_memo_read_ahead(pdp, sectors.data(), sectors.size());
}
