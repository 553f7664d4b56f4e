// Scans of the index area for the next (or previous) cluster of a kind.
// The forward listing scans answer from the memory copy of the index when
// there is one; otherwise a scan holds one cached index sector at a time.
// Neither leaves [0, total_clus], so a corrupt index or header cannot make
// a scan run away.
#include <cstdint>

#include "common/print.h"
#include "core_result.h"
#include "file/index.h"
#include "file/index_mirror.h"
#include "file/index_range.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace B = index_byte;

namespace {

// Walks index bytes, keeping the sector of the last byte read.
struct index_cursor {
  pdp_t* pdp;
  buffer_head* bh = nullptr;
  uint64_t sector = 0;

  ~index_cursor() { release(); }
  void release() {
    release_block(bh);
    bh = nullptr;
  }
  // 0, or 4 when the sector cannot be obtained.
  int byte_at(uint64_t clus, uint8_t* byte) {
    uint64_t want = pdp->start_sector + pdp->index_off + clus / B::BYTES_PER_SECTOR;
    if (bh == nullptr || sector != want) {
      release();
      bh = read_block(pdp->dev, want);
      if (bh == nullptr) return FILE_NO_SECTOR;
      sector = want;
    }
    *byte = bh->data[clus % B::BYTES_PER_SECTOR];
    return 0;
  }
};

enum class verdict { skip, stop, new_file, special };

bool is_backward(int mode) {
  return mode == PREV_USED_CLUS || mode == PREV_FILE_CLUS || mode == UP_CLUS || mode == PREV_OR_FILE_CLUS;
}

bool is_file_start(uint8_t state) { return state == B::STATE_FIRST || state == B::STATE_FIRST_SECOND; }

// What a scan in this mode does with one byte.
verdict judge(int mode, uint8_t byte, uint32_t channel, uint8_t own_channel) {
  uint8_t state = index_state(byte);
  bool matches = channel == B::ANY_CHANNEL || index_channel(byte) == channel;
  switch (mode) {
    case NEXT_USED_CLUS:
    case PREV_USED_CLUS:
    case UP_CLUS:
    case PREV_OR_FILE_CLUS: return state != B::STATE_BAD && matches ? verdict::stop : verdict::skip;
    case NEXT_FILE_CLUS:
    case PREV_FILE_CLUS: return is_file_start(state) && matches ? verdict::stop : verdict::skip;
    case NEXT_CHAN_CLUS:
      if (!matches) return verdict::skip;
      return state == B::STATE_FIRST ? verdict::special : verdict::stop;
    case NEXT_BAD_CLUS: return state == B::STATE_BAD ? verdict::stop : verdict::skip;
    case DOWN_CLUS:
      if (index_channel(byte) != own_channel || state == B::STATE_BAD) return verdict::skip;
      return state == B::STATE_NEXT ? verdict::stop : verdict::new_file;
    case NEXT_ANY_FILE_CLUS: return is_file_start(state) ? verdict::stop : verdict::skip;
    default: return verdict::skip;
  }
}

// Mode 1: the next cluster a writer may take, reusing bad data clusters.
int scan_new_clus(pdp_t* pdp, index_cursor* cur, uint32_t start, uint32_t* out) {
  for (uint64_t c = static_cast<uint64_t>(start) + 1; c < pdp->total_clus; ++c) {
    uint8_t byte;
    int err = cur->byte_at(c, &byte);
    if (err != CORE_OK) return err;
    if (index_state(byte) != B::STATE_BAD) {
      *out = static_cast<uint32_t>(c);
      return CORE_OK;
    }
    if (c < pdp->rev_clus) continue;
    cur->release();
    fs_print("try to write bad cluster, dev = %d, part = %d, clus = %d\n", static_cast<int>(pdp->dev),
             static_cast<int>(pdp->part), static_cast<int>(c));
    if (pdp->e_clus > 0) --pdp->e_clus;
    save_pdp(pdp);
    *out = static_cast<uint32_t>(c);
    return CORE_OK;
  }
  return SCAN_NOT_FOUND;
}

// The bounds a scan from start_clus keeps to.
void scan_bounds(const pdp_t* pdp, bool backward, uint32_t start_clus, uint32_t end_clus, uint32_t* lower,
                 uint32_t* upper) {
  if (end_clus != 0) {
    *lower = backward ? end_clus : start_clus;
    *upper = backward ? start_clus : end_clus;
  } else if (start_clus > pdp->current_cluster) {
    *lower = pdp->current_cluster + 1;  // the older recordings behind the write head
    *upper = pdp->end_cluster2;
  } else {
    *lower = pdp->rev_clus;
    *upper = pdp->current_cluster;
  }
}

}  // namespace

int get_next_clus_no(pdp_t* pdp, int mode, uint32_t start_clus, uint32_t end_clus, uint32_t* clus_out,
                     uint32_t channel) {
  if (mode < NEW_CLUS || mode > PREV_OR_FILE_CLUS) return SCAN_NOT_FOUND;
  if (!index_cluster_in_range(pdp, start_clus, __LINE__)) return FILE_CLUSTER_OUT_OF_RANGE;
  index_cursor cur{pdp};
  if (mode == NEW_CLUS) return scan_new_clus(pdp, &cur, start_clus, clus_out);

  bool backward = is_backward(mode);
  uint32_t lower, upper;
  scan_bounds(pdp, backward, start_clus, end_clus, &lower, &upper);

  // The listing scans do not look at the start cluster's own byte.
  int64_t found = -1;
  if (!backward && pdp->total_clus > 0) {
    uint64_t limit = upper < pdp->total_clus ? upper : static_cast<uint64_t>(pdp->total_clus) - 1;
    if (index_mirror_scan(pdp, mode, channel, static_cast<uint64_t>(start_clus) + 1, limit, &found)) {
      if (found < static_cast<int64_t>(lower) || found > static_cast<int64_t>(upper)) return SCAN_NOT_FOUND;
      *clus_out = static_cast<uint32_t>(found);
      return CORE_OK;
    }
  }

  uint8_t own;
  int err = cur.byte_at(start_clus, &own);
  if (err != CORE_OK) return err;
  uint8_t own_state = index_state(own);
  bool own_matches = channel == B::ANY_CHANNEL || index_channel(own) == channel;
  if (mode == UP_CLUS && own_state != B::STATE_NEXT) return SCAN_SPECIAL;
  if (mode == PREV_OR_FILE_CLUS && own_state == B::STATE_FIRST && own_matches) return SCAN_SPECIAL;

  if (mode == THIS_CLUS) {
    found = start_clus;
  } else if (backward) {
    for (int64_t c = static_cast<int64_t>(start_clus) - 1; c >= static_cast<int64_t>(lower); --c) {
      uint8_t byte;
      err = cur.byte_at(static_cast<uint64_t>(c), &byte);
      if (err != CORE_OK) return err;
      if (judge(mode, byte, channel, index_channel(own)) == verdict::stop) {
        found = c;
        break;
      }
    }
  } else {
    // Bytes from total_clus on belong to no cluster; a bound beyond them is corrupt.
    uint64_t limit = upper < pdp->total_clus ? upper : static_cast<uint64_t>(pdp->total_clus) - 1;
    for (uint64_t c = static_cast<uint64_t>(start_clus) + 1; pdp->total_clus > 0 && c <= limit; ++c) {
      uint8_t byte;
      err = cur.byte_at(c, &byte);
      if (err != CORE_OK) return err;
      verdict v = judge(mode, byte, channel, index_channel(own));
      if (v == verdict::new_file) return SCAN_NEW_FILE;
      if (v == verdict::special) return SCAN_SPECIAL;
      if (v == verdict::stop) {
        found = static_cast<int64_t>(c);
        break;
      }
    }
  }
  if (found < static_cast<int64_t>(lower) || found > static_cast<int64_t>(upper)) return SCAN_NOT_FOUND;
  *clus_out = static_cast<uint32_t>(found);
  return CORE_OK;
}

size_t next_clus_run(pdp_t* pdp, int mode, uint32_t start_clus, uint32_t end_clus, uint32_t channel,
                     uint32_t* out, size_t max) {
  if (pdp->index_off == 0 || start_clus > pdp->total_clus || pdp->total_clus == 0) return 0;
  if (mode != NEXT_USED_CLUS && mode != NEXT_FILE_CLUS && mode != NEXT_ANY_FILE_CLUS) return 0;
  // Each call's bounds are the first's: every stop lies on the same side of
  // the write head as the start.
  uint32_t lower, upper;
  scan_bounds(pdp, false, start_clus, end_clus, &lower, &upper);
  uint64_t limit = upper < pdp->total_clus ? upper : static_cast<uint64_t>(pdp->total_clus) - 1;
  if (start_clus >= limit) return 0;
  size_t n = index_mirror_next_stops(pdp, mode, channel, start_clus, static_cast<uint32_t>(limit), out, max);
  for (size_t i = 0; i < n; ++i) {
    if (out[i] < lower) return i;  // that call finds nothing
  }
  return n;
}

int next_clus(pdp_t* pdp, int mode, uint32_t start_clus, uint32_t end_clus, uint32_t* clus_out,
              uint32_t channel) {
  if (pdp->index_off == 0) return SCAN_NO_INDEX;
  int result = get_next_clus_no(pdp, mode, start_clus, end_clus, clus_out, channel);
  return result == SCAN_NEW_FILE ? SCAN_NOT_FOUND : result;
}
