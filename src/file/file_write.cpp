#include "file/file_write.h"

#include <cstring>

#include "common/core_failure.h"
#include "common/print.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/file_read.h"
#include "file/file_rec.h"
#include "core_result.h"
#include "file/index.h"
#include "file/userdata.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "volume/sections.h"

namespace {

constexpr uint32_t MAX_ITEM_NUM = 0xFFFF;      // item_num is 16 bits on disk
constexpr uint32_t SECTORS_PER_CALL = 0x8000;  // raw transfers take a 16-bit count

bool is_recording(const file_rec* f) { return f->kind == KIND_RECORDING; }

void report_bad_write_handle(const file_rec* f) {
  fs_print("Invalid file write handle %x, flag %d!!!!!\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(f)), f->mode);
}

// The file record must stand on a data cluster of a sane partition.
bool position_usable(const file_rec* f) {
  const pdp_t* pdp = f->pdp;
  return pdp && pdp->sec_pre_clus != 0 && f->cur_cluster != 0 && f->cur_cluster < pdp->total_clus &&
         f->cur_offset <= pdp->sec_pre_clus;
}

// Writes n sectors at the current position; a failure marks the cluster bad.
int write_here(file_rec* f, const uint8_t* buf, uint32_t n) {
  pdp_t* pdp = f->pdp;
  uint64_t sector = pdp->start_sector + pdp->data_off +
                    static_cast<uint64_t>(f->cur_cluster) * pdp->sec_pre_clus + f->cur_offset;
  for (uint32_t done = 0; done < n;) {
    uint32_t count = n - done < SECTORS_PER_CALL ? n - done : SECTORS_PER_CALL;
    if (write_sectors(pdp->dev, static_cast<uint16_t>(count), sector + done,
                      buf + static_cast<size_t>(done) * SECTOR_BYTES) != CORE_OK) {
      set_bad_clus(pdp, f->cur_cluster);
      return FILE_NO_SECTOR;
    }
    done += count;
  }
  return CORE_OK;
}

// Moves to the file's next cluster: a new one at the end of the file, the
// channel's next cluster through the index when rewriting inside it.
int move_to_next_cluster(file_rec* f) {
  if (f->cur_item_num == f->end_item_num) {
    int r = set_new_clus(f);
    if (r != CORE_OK) fs_print("Error %d : set_new_clus(handle)\n", qv_code(r));
    return r;
  }
  uint32_t next = 0;
  int r = next_clus(f->pdp, DOWN_CLUS, f->cur_cluster, 0, &next, f->channel);
  if (r != CORE_OK) {
    fs_print(
        "Error %d : get_next_clus_no(pfile->pdp,DOWN_CLUS,pfile->cur_cluster ,0, "
        "&ret_clus,pfile->channel)\n",
        qv_code(r));
    return r;
  }
  r = get_file_cur_clus(f, next);
  if (r != CORE_OK) fs_print("Error %d : get_file_cur_clus(handle, ret_clus)\n", qv_code(r));
  return r;
}

// Step 2 of a write: the first cluster (and pending user data), or the time check.
int prepare_write(file_rec* f, uint32_t now) {
  if (f->first_cluster == 0) {
    int r = set_new_clus(f);
    if (r != CORE_OK) {
      fs_print("Error %d : set_new_clus(handle)\n", qv_code(r));
      return r;
    }
    if (f->ud_pending) {
      uint8_t user_data[USER_DATA_BYTES];
      std::memcpy(user_data, f->user_data, USER_DATA_BYTES);
      r = _set_file_ud(f, user_data);
      // A ring that cannot take the item leaves the recording without user data.
      if (r != CORE_OK && r != UD_AREA_UNUSABLE) {
        fs_print("Error %d : _set_file_ud(handle,&pfile->user_data )\n", qv_code(r));
        return r;
      }
    }
    return CORE_OK;
  }
  return check_write_time(f->pdp, f, now) ? FILE_WRITE_FAILED : CORE_OK;
}

// The furthest position written so far follows the current one.
void raise_high_water(file_rec* f) {
  const uint64_t k = f->pdp->sec_pre_clus;
  if (f->cur_item_num * k + f->cur_offset > f->end_item_num * k + f->end_offset) {
    f->end_cluster = f->cur_cluster;
    f->end_offset = f->cur_offset;
    f->end_item_num = f->cur_item_num;
  }
}

// A failure while writing the part that went on into a further cluster.
int report_rest_failed(bool moved, int r) {
  if (moved) fs_print("Error %d : _file_write(handle, pbuf, sec_num)\n", qv_code(r));
  return r;
}

}  // namespace

bool check_write_time(pdp_t* p, file_rec* file, uint32_t t) {
  const int32_t d_file = time_diff(t, file->last_write_time);
  const int32_t d_part = time_diff(t, p->end_time1);
  const bool checked = p->current_cluster >= p->rev_clus && !g_fs_adapt;
  const bool refused = checked && (d_file < -10 || d_file > 7200) && file->cur_cluster != 0;
  if (checked && d_part < -10 && file->cur_cluster == 0) set_collision(p, p->end_time1, t);
  if (d_part != 0) set_repeat_counter(0);
  if (refused) return true;
  p->end_time1 = t;
  file->last_write_time = t;
  return false;
}

int file_write(file_rec* handle, const void* buffer, uint32_t sec_num) {
  if (!check_file_handle(handle, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (is_recording(handle) && handle->mode != FILE_MODE_WRITE) {
    report_bad_write_handle(handle);
    return FILE_BAD_HANDLE;
  }
  if (sec_num == 0) fs_print("qv_file_write sec_num == 0\n");
  return _file_write(handle, buffer, sec_num);
}

int qv_file_write(file_rec* handle, const void* buffer, uint32_t sec_num) {
  clear_failure();
  return qv_answer(file_write(handle, buffer, sec_num));
}

int _file_write(file_rec* f, const void* buffer, uint32_t n) {
  if (!check_file_handle(f, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (n == 0) {
    fs_print("_file_write sec_num == 0\n");
    return CORE_OK;
  }
  if (is_recording(f) && f->mode != FILE_MODE_WRITE) {
    report_bad_write_handle(f);
    return FILE_BAD_HANDLE;
  }
  if (!f->pdp) return FILE_BAD_HANDLE;
  const uint8_t* buf = static_cast<const uint8_t*>(buffer);
  uint32_t now = time_now();
  int r = prepare_write(f, now);
  if (r != CORE_OK) return r;
  const uint32_t k = f->pdp->sec_pre_clus;
  // Each pass fills the current cluster and moves on; the last pass writes
  // the rest (what a recursive call on the remainder would do).
  bool moved = false;
  while (true) {
    if (!position_usable(f)) return FILE_NOT_WORK_DRIVER;
    if (f->cur_offset + static_cast<uint64_t>(n) <= k) break;
    uint32_t fit = k - f->cur_offset;
    if (fit > 0 && write_here(f, buf, fit) != CORE_OK) return report_rest_failed(moved, FILE_WRITE_FAILED);
    // The filled cluster counts for the high-water mark, so that a write
    // spanning several clusters keeps taking new ones at the end of the file.
    f->cur_offset = k;
    raise_high_water(f);
    r = move_to_next_cluster(f);
    if (r != CORE_OK) return report_rest_failed(moved, r);
    moved = true;
    buf += static_cast<size_t>(fit) * SECTOR_BYTES;
    n -= fit;
  }
  if (write_here(f, buf, n) != CORE_OK) return report_rest_failed(moved, FILE_WRITE_FAILED);
  f->cur_offset += n;
  raise_high_water(f);
  if (is_recording(f)) {
    set_dir_item_end_time(f->pdp, f->cur_cluster, now, false);
    set_dir_first_item(f->pdp, f->first_cluster, static_cast<uint16_t>(f->end_offset),
                       static_cast<uint16_t>(f->end_item_num), now, false);
  }
  return CORE_OK;
}

int set_new_clus(file_rec* f) {
  if (!check_file_handle(f, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  pdp_t* pdp = f->pdp;
  if (!pdp) return FILE_BAD_HANDLE;
  uint32_t now = time_now();
  if (check_write_time(pdp, f, now)) return FILE_WRITE_FAILED;
  if (!is_work_driver(pdp) || f->end_cluster > pdp->current_cluster) return FILE_NOT_WORK_DRIVER;
  if (f->first_cluster != 0 && f->cur_item_num >= MAX_ITEM_NUM) {
    fs_print("set_new_clus() file at cluster %u has %u clusters, no more fit\n", f->first_cluster,
             f->cur_item_num + 1);
    return FILE_CHAIN_FULL;
  }
  uint32_t fresh = 0;
  int r = next_clus(pdp, NEW_CLUS, pdp->current_cluster, 0, &fresh, 0);
  if (r != CORE_OK) {
    fs_print("DISK OVER\n");
    if (g_fs_adapt) return r;
    // Recording moves on (or wraps); the file is then checked again once.
    switch_partition(pdp);
    if (!is_work_driver(pdp) || f->end_cluster > pdp->current_cluster) return FILE_NOT_WORK_DRIVER;
    r = next_clus(pdp, NEW_CLUS, pdp->current_cluster, 0, &fresh, 0);
    if (r != CORE_OK) {
      fs_print("DISK OVER\n");
      return r;
    }
  }
  if (pdp->status != 0) {
    pdp->status = 0;
    save_pdp(pdp);
  }
  f->cur_offset = 0;
  f->up_cluster = f->cur_cluster;
  f->cur_cluster = fresh;
  uint8_t item_type;
  uint32_t state;
  if (f->first_cluster == 0) {
    f->first_cluster = fresh;
    f->cur_item_num = 0;
    item_type = dir_item_layout::TYPE_FIRST;
    state = index_byte::STATE_FIRST;
  } else {
    set_dir_item_end_time(pdp, f->up_cluster, now, false);
    set_dir_item_down_clus(pdp, f->up_cluster, fresh, true);
    item_type = dir_item_layout::TYPE_NEXT;
    state = index_byte::STATE_NEXT;
    ++f->cur_item_num;
  }
  make_dir_item(&f->dir_item, f->channel, f->media_kind, f->record_type, f->img, item_type, f->up_cluster,
                f->first_cluster, static_cast<uint16_t>(f->cur_item_num),
                static_cast<uint16_t>(f->data_start / SECTOR_BYTES));
  make_index_item(&f->index_info, f->channel, state);
  r = set_dir_item_info(pdp, fresh, &f->dir_item, true);
  if (r != CORE_OK) return r;
  r = set_index_item_info(pdp, fresh, f->index_info, false);
  if (r != CORE_OK) return r;
  r = set_dir_first_item(pdp, f->first_cluster, static_cast<uint16_t>(f->end_offset),
                         static_cast<uint16_t>(f->end_item_num), f->dir_item.end_time, false);
  advance_write_head(pdp, fresh);
  return r;
}

int finish_file(file_rec* f, bool flush) {
  if (f->first_cluster == 0 || !f->pdp) return CORE_OK;
  set_dir_last_item(f->pdp, f->end_cluster, static_cast<uint16_t>(f->end_offset), f->last_write_time, flush);
  return set_dir_first_item(f->pdp, f->first_cluster, static_cast<uint16_t>(f->end_offset),
                            static_cast<uint16_t>(f->end_item_num), f->last_write_time, flush);
}
