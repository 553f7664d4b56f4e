#include "file/day_listing.h"

#include "common/print.h"
#include "file/file_rec.h"
#include "file/index.h"
#include "file/search.h"
#include "volume/fstime.h"
#include "volume/pdp.h"

namespace {
constexpr int32_t SECONDS_PER_DAY = 86400;
constexpr uint32_t ALL_TYPES = 0xFF;

// The first item of clus, when its start time is a date; otherwise says so
// (its recording cannot be placed in any day) and gives false. An item
// that cannot be read is passed over too: the listing goes on after it.
bool has_valid_start(pdp_t* pdp, uint32_t clus, dir_item_t* item, bool* pass_over) {
  *pass_over = true;
  if (get_dir_item_info(pdp, clus, item) != CORE_OK) return false;
  if (time_is_valid(item->start_time)) return true;
  fs_print("cluster %u: start time 0x%08x is no date; its recording is left out of the listing\n", clus,
           item->start_time);
  return false;
}
}  // namespace

bool open_day_listing(file_rec* f, pdp_t* pdp, uint32_t channel, uint32_t day) {
  f->pdp = pdp;
  f->mode = FILE_MODE_READ;
  f->kind = KIND_RECORDING;
  f->list_channel = static_cast<uint8_t>(channel);
  f->target_time = day;
  return search_file_by_time(f, channel, day, NEXT_USED_CLUS, 0, ALL_TYPES, ALL_TYPES, 0) == CORE_OK;
}

uint32_t next_day_file(file_rec* f, dir_item_t* item) {
  // Each pass moves on by one file.
  for (uint64_t pass = 0;; ++pass) {
    const uint32_t clus = search_next_file(f, f->list_channel, f->target_time, 0, ALL_TYPES);
    if (clus == 0 || pass > f->pdp->total_clus) return 0;
    bool pass_over = false;
    if (has_valid_start(f->pdp, clus, item, &pass_over)) {
      return time_diff(f->found_time, f->target_time) >= SECONDS_PER_DAY ? 0 : clus;
    }
    if (!pass_over) return 0;
  }
}
