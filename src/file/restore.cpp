#include "file/restore.h"

#include <algorithm>
#include <cstdio>

#include "common/print.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/index.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace {

constexpr int32_t PLAUSIBLE_SECONDS = 300;  // a shutdown further away is not believed
constexpr uint32_t ESTIMATE_SECONDS = 60;   // assumed recording time when it is not
constexpr uint32_t MAX_ESTIMATE = 4096;     // sectors
constexpr int32_t CLOCK_TOLERANCE = 10;     // seconds a start may lie before the previous
constexpr uint32_t STATUS_CLEAN = 0x55;
constexpr int32_t TYPE_KEEPS_SHUTDOWN = 4;

// Sectors per second by image size class.
uint32_t data_rate(uint8_t img) {
  switch (img) {
    case 1: return 64;
    case 2: return 128;
    case 3: return 193;
    case 4: return 256;
    case 5: return 384;
    case 6: return 512;
    default: return 256;
  }
}

bool implausible(int32_t seconds) { return seconds < 0 || seconds > PLAUSIBLE_SECONDS; }

// Whether clus (with item) is the end of a file still open, so that closing
// it changes only that file: its first item is a first item of the same
// channel that starts no later and records no later cluster than this one,
// and the up links lead from clus back to it with item_num counting down,
// start times not going back, and each predecessor linking down to it. Otherwise *why says what
// does not fit. (The writer keeps the first item's totals as it goes, so
// totals alone do not tell an open file from a closed one.)
bool ends_open_chain(pdp_t* p, uint32_t clus, const dir_item_t& item, char* why, size_t why_size) {
  const uint32_t first_clus = item.first_cluster_no;
  dir_item_t first;
  if (get_dir_item_info(p, first_clus, &first) != CORE_OK) {
    std::snprintf(why, why_size, "its first cluster %u cannot be read", first_clus);
    return false;
  }
  if (!dir_item_is_first(&first) || first.first_cluster_no != first_clus) {
    std::snprintf(why, why_size, "cluster %u is not the first of a file", first_clus);
    return false;
  }
  if (dir_item_channel(&first) != dir_item_channel(&item)) {
    std::snprintf(why, why_size, "the file at %u is of another channel", first_clus);
    return false;
  }
  if (time_cmp(first.start_time, item.start_time) > 0) {
    std::snprintf(why, why_size, "it starts before the file at %u", first_clus);
    return false;
  }
  if (first_clus != clus && first.item_num > item.item_num) {
    std::snprintf(why, why_size, "the file at %u was closed further on", first_clus);
    return false;
  }
  // Walk up: item_num falls by one each step, so the walk ends.
  uint32_t cur = clus;
  dir_item_t cur_item = item;
  while (cur != first_clus) {
    const uint32_t up_clus = cur_item.up_cluster_no;
    dir_item_t up;
    const bool linked = cur_item.item_type == dir_item_layout::TYPE_NEXT && cur_item.item_num != 0 &&
                        cur_item.first_cluster_no == first_clus &&
                        dir_item_channel(&cur_item) == dir_item_channel(&first) &&
                        get_dir_item_info(p, up_clus, &up) == CORE_OK && up.down_cluster_no == cur &&
                        time_diff(up.start_time, cur_item.start_time) <= CLOCK_TOLERANCE &&
                        (up_clus == first_clus ? cur_item.item_num == 1
                                               : up.item_num + 1 == cur_item.item_num);
    if (!linked) {
      std::snprintf(why, why_size, "its chain back to %u breaks at cluster %u", first_clus, cur);
      return false;
    }
    cur = up_clus;
    cur_item = up;
  }
  return true;
}

// ends_open_chain, saying why a cluster is not closed when it is not.
bool may_close(pdp_t* p, uint32_t clus, const dir_item_t& item) {
  char why[96];
  if (ends_open_chain(p, clus, item, why, sizeof why)) return true;
  fs_print("restore: cluster %u left alone: %s\n", clus, why);
  return false;
}

// Closes the file whose last cluster is clus: totals into its first item,
// clus becomes its closed last item. Messages quote the calls.
int close_file_at(pdp_t* p, uint32_t clus, const dir_item_t& item, uint16_t end_length, uint32_t end_time,
                  bool broken_chain) {
  int rc = set_dir_first_item(p, item.first_cluster_no, end_length, item.item_num, end_time, false);
  if (rc != CORE_OK) {
    if (broken_chain)
      fs_print(
          "Error %d : set_dir_first_item(pdp,pdir_item->first_cluster_no ,pdp->sec_pre_clus, "
          "pdir_item->item_num ,start_time,FALSE)\n",
          qv_code(rc));
    else
      fs_print(
          "Error %d : set_dir_first_item(pdp,pdir_item->first_cluster_no ,end_length,"
          "pdir_item->item_num ,start_time,FALSE)\n",
          qv_code(rc));
    return rc;
  }
  rc = set_dir_item_end_time(p, item.first_cluster_no, end_time, false);
  if (rc != CORE_OK) {
    fs_print("Error %d : set_dir_item_end_time(pdp,pdir_item->first_cluster_no,shutdown_time,FALSE)\n",
             qv_code(rc));
    return rc;
  }
  rc = set_dir_last_item(p, clus, end_length, end_time, false);
  if (rc != CORE_OK) {
    fs_print("Error %d : set_dir_last_item(pdp,clus1,end_length,shutdown_time,FALSE)\n", qv_code(rc));
    return rc;
  }
  rc = set_dir_item_down_clus(p, clus, 0, false);
  if (rc != CORE_OK) {
    fs_print("Error %d : set_dir_item_down_clus(pdp,clus1,0,FALSE)\n", qv_code(rc));
    return rc;
  }
  rc = set_dir_item_end_time(p, clus, end_time, false);
  if (rc != CORE_OK) {
    fs_print("Error %d : set_dir_item_end_time(pdp,clus1,shutdown_time,FALSE)\n", qv_code(rc));
    return rc;
  }
  return CORE_OK;
}

// The last cluster of a file that was still being written.
int close_open_file(pdp_t* p, uint32_t clus, const dir_item_t& item) {
  uint32_t start_time = 0;
  int rc = get_dir_item_time(p, clus, &start_time);
  if (rc != CORE_OK) {
    fs_print("Error %d : get_dir_item_time(pdp,clus1,&start_time)\n", qv_code(rc));
    return rc;
  }
  print_time(start_time);
  print_time(shutdown_time);
  int32_t d = time_diff(shutdown_time, start_time);
  uint32_t end_time = shutdown_time;
  // A zero end time would leave the file without an end, so such a
  // shutdown time is never written.
  if (implausible(d) && (p->type != TYPE_KEEPS_SHUTDOWN || time_is_zero(shutdown_time)))
    end_time = start_time;
  uint32_t length = p->sec_pre_clus;
  if (!implausible(d)) calcu_file_length(shutdown_time, start_time, item.img, &length);
  // The estimate must stay inside the cluster.
  length = std::min(length, p->sec_pre_clus);
  fs_print("restore1 %u clus,clus->first_clus=%u\n", clus, item.first_cluster_no);
  return close_file_at(p, clus, item, static_cast<uint16_t>(length), end_time, false);
}

// The item links to a successor; 0 with *closed set when the link was
// broken and the file has been closed here.
int check_chain(pdp_t* p, uint32_t clus, const dir_item_t& item, bool* closed) {
  *closed = false;
  dir_item_t next;
  int rc = get_dir_item_info(p, item.down_cluster_no, &next);
  if (rc != CORE_OK) {
    fs_print("Error %d : get_dir_item_info(pdp, pdir_item->down_cluster_no, &next_dir_item)\n", qv_code(rc));
    return rc;
  }
  bool broken = next.up_cluster_no != clus || (next.item_attr & 0x0F) != (item.item_attr & 0x0F) ||
                next.first_cluster_no != item.first_cluster_no ||
                time_cmp(next.start_time, item.start_time) < 0;
  if (!broken || !may_close(p, clus, item)) return CORE_OK;
  int32_t d = time_diff(shutdown_time, item.end_time);
  uint32_t end_time = implausible(d) ? item.end_time : shutdown_time;
  fs_print("restore3 %u clus,clus->first_clus=%u\n", clus, item.first_cluster_no);
  *closed = true;
  return close_file_at(p, clus, item, static_cast<uint16_t>(std::min<uint32_t>(p->sec_pre_clus, 0xFFFF)),
                       end_time, true);
}

bool is_file_item(uint8_t type) {
  return type == dir_item_layout::TYPE_FIRST || type == dir_item_layout::TYPE_NEXT ||
         type == dir_item_layout::TYPE_FIRST_SECOND;
}

}  // namespace

void calcu_file_length(uint32_t shutdown, uint32_t start_time, uint8_t img, uint32_t* length) {
  auto s = static_cast<uint32_t>(time_diff(shutdown, start_time));
  fs_print("###### second = %u\n", s);
  if (s > static_cast<uint32_t>(PLAUSIBLE_SECONDS)) s = ESTIMATE_SECONDS;
  uint32_t len = s * data_rate(img);
  fs_print("calcu_file_length len->%u, img->%d, sec->%d\n", len, img, static_cast<int>(s));
  *length = std::min(len, MAX_ESTIMATE);
}

int restore_fs41(pdp_t* p) {
  uint32_t last_good = p->current_cluster;
  uint32_t prev_start = 0;
  uint64_t first = std::max(p->rev_clus, p->current_cluster);
  uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(p->current_cluster) + RESTORE_SCAN_CLUSTERS,
                                    p->total_clus);
  fs_print("restore_fs41() %d-->%d\n", p->current_cluster, static_cast<int>(end));
  for (uint64_t c64 = first; c64 < end; ++c64) {
    auto c = static_cast<uint32_t>(c64);
    dir_item_t item;
    int rc = get_dir_item_info(p, c, &item);
    if (rc != CORE_OK) {
      fs_print("Error %d : get_dir_item_info(pdp,clus1,pdir_item)\n", qv_code(rc));
      return rc;
    }
    if (!is_file_item(item.item_type)) continue;
    if (!time_is_zero(prev_start) && time_diff(prev_start, item.start_time) > CLOCK_TOLERANCE) {
      // Older than the data just scanned: this is the previous cycle.
      fs_print("time out\n");
      print_time(prev_start);
      print_time(item.start_time);
      break;
    }
    prev_start = item.start_time;
    if (item.down_cluster_no == dir_item_layout::DOWN_OPEN) {
      if (!may_close(p, c, item)) continue;
      rc = close_open_file(p, c, item);
      if (rc != CORE_OK) return rc;
      last_good = c;
    } else if (item.down_cluster_no == 0) {
      last_good = c;
    } else {
      bool closed = false;
      rc = check_chain(p, c, item, &closed);
      if (rc != CORE_OK) return rc;
      if (closed) last_good = c;
    }
  }

  p->current_cluster = last_good;
  // A partition that never held a recording keeps its end time.
  if (p->current_cluster != 0) {
    int rc = get_dir_item_time1(p, p->current_cluster, &p->end_time1);
    if (rc != CORE_OK) {
      fs_print("Error %d : get_dir_item_time1(pdp,pdp->current_cluster,&pdp->end_time1)\n", qv_code(rc));
      return rc;
    }
  }

  if (p->start_cluster2 != 0) {
    uint64_t next2 = static_cast<uint64_t>(p->current_cluster) + SECTION2_GAP;
    if (next2 < p->end_cluster2) {
      p->start_cluster2 = static_cast<uint32_t>(next2);
      int rc = get_dir_item_time(p, p->start_cluster2, &p->start_time2);
      if (rc != CORE_OK) {
        fs_print("Error %d : get_dir_item_time(pdp,pdp->start_cluster2,&pdp->start_time2)\n", qv_code(rc));
        return rc;
      }
    } else {
      fs_print("pdp->start_cluster2 SET TO 0\n");
      p->restore_dropped_start2 = p->start_cluster2;
      p->restore_dropped_end2 = p->end_cluster2;
      p->start_cluster2 = 0;
      p->end_cluster2 = 0;
      p->start_time2 = 0;
      p->end_time2 = 0;
    }
  }

  int rc = restore_clus_index(p);
  if (rc != CORE_OK) {
    fs_print("Error %d : restore_clus_index(pdp)\n", qv_code(rc));
    return rc;
  }
  p->status = STATUS_CLEAN;
  return CORE_OK;
}

int restore_clus_index(pdp_t* p) {
  // Without the subtraction wrapping: close to the bottom the rebuild
  // starts at rev_clus.
  uint32_t back = p->index_sync_clus >= INDEX_REBUILD_BACK ? p->index_sync_clus - INDEX_REBUILD_BACK : 0;
  uint32_t start = std::max(p->rev_clus, back);
  fs_print("restore_clus_index %x dev:%u-->%u\n", p->dev, start, p->current_cluster);
  // A partition without an index area has no bytes to rebuild; writing them
  // would land on the partition's first sectors.
  if (p->index_off != 0) {
    for (uint64_t c64 = start; c64 <= p->current_cluster; ++c64) {
      auto c = static_cast<uint32_t>(c64);
      dir_item_t item;
      int rc = get_dir_item_info(p, c, &item);
      if (rc != CORE_OK) {
        fs_print("Error %d : get_dir_item_info(pdp,st_clus,pdir_item)\n", qv_code(rc));
        return rc;
      }
      rc = set_index_item_info(p, c, index_item_from_dir_item(&item), false);
      if (rc != CORE_OK) {
        fs_print("Error %d : set_index_item_info(pdp,st_clus,&index_info,FALSE)\n", qv_code(rc));
        return rc;
      }
    }
  }
  p->index_sync_clus = p->current_cluster;
  return CORE_OK;
}
