/*
 * Reads a recording's sectors across its chain of clusters, or reports where they lie on disk
 * without reading them, and keeps the position for seek, tell and close. A position is cur_cluster
 * plus cur_offset; get_file_cur_clus loads a cluster's directory item into the record, and the
 * other functions depend on the fields it sets, remain_sec above all. Reading and mapping share
 * one walk that differs only in what it does with each piece, and both put the record back when
 * the walk fails. The qv_ functions wrap the plain ones, calling clear_failure first and passing
 * the result through qv_answer.
 */
#include "file/file_read.h"

#include <algorithm>
#include <cstring>

#include "common/core_failure.h"
#include "common/print.h"
#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/file_chain.h"
#include "file/file_rec.h"
#include "file/file_write.h"
#include "file/index.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace {

// read_sectors takes a 16-bit count; longer runs go in pieces.
constexpr uint32_t MAX_SECTORS_PER_READ = 0x8000;

// Neither value names a following cluster; next_file_cluster applies the same test before it looks
// past the ring's end.
bool is_last_item(const dir_item_t& item) {
  return item.down_cluster_no == 0 || item.down_cluster_no == dir_item_layout::DOWN_OPEN;
}

// Disk sector of the current position (cur_offset within cur_cluster).
uint64_t position_sector(const file_rec* h) {
  // The product is taken in 64 bits because cluster times cluster size can exceed 32. With
  // start_sector 1000, data_off 200 and 64 sectors per cluster, cluster 3 at offset 5 is sector
  // 1000 + 200 + 192 + 5 = 1397.
  const pdp_t* p = h->pdp;
  return p->start_sector + p->data_off + static_cast<uint64_t>(h->cur_cluster) * p->sec_pre_clus +
         h->cur_offset;
}

// Reads count sectors from the current position.
int read_cluster_data(const file_rec* h, uint32_t count, uint8_t* buf) {
  // Moves only local copies; the walk advances cur_offset once the whole piece has succeeded.
  uint64_t sector = position_sector(h);
  while (count > 0) {
    uint32_t part = std::min(count, MAX_SECTORS_PER_READ);
    if (read_sectors(h->pdp->dev, static_cast<uint16_t>(part), sector, buf) != CORE_OK) {
      note_failed_partition(static_cast<int>(h->pdp->dev & 0xFFFF), static_cast<int>(h->pdp->part));
      return FILE_READ_FAILED;
    }
    sector += part;
    buf += static_cast<size_t>(part) * SECTOR_BYTES;
    count -= part;
  }
  return CORE_OK;
}

}  // namespace

// item_num counts from 0, so it equals the number of full clusters before the last one: item 2
// with 10 sectors used and 64 per cluster gives 2 * 64 + 10 = 138.
uint64_t file_length_sectors(uint32_t item_num, uint32_t end_length, uint32_t sec_pre_clus) {
  return uint64_t{item_num} * sec_pre_clus + std::min(end_length, sec_pre_clus);
}

int file_extent(file_rec* h, uint64_t* sectors) {
  uint32_t spc = h->pdp->sec_pre_clus;
  if (h->mode == FILE_MODE_WRITE) {
    *sectors = file_length_sectors(h->end_item_num, h->end_offset, spc);
    return CORE_OK;
  }
  // The first cluster is taken from the loaded item, so the record must already have been
  // positioned.
  dir_item_t first;
  int rc = get_dir_item_info(h->pdp, h->dir_item.first_cluster_no, &first);
  if (rc != CORE_OK) return rc;
  *sectors = file_length_sectors(first.item_num, first.end_length, spc);
  return CORE_OK;
}

int get_file_cur_clus(file_rec* h, uint32_t clus) {
  if (h->pdp == nullptr) return FILE_NOTHING_THERE;
  // The position changes before the item is read: after an error cur_cluster is already clus,
  // while the item's fields are still those of the previous cluster.
  h->cur_cluster = clus;
  h->cur_offset = 0;
  dir_item_t item;
  int rc = get_dir_item_info(h->pdp, clus, &item);
  if (rc != CORE_OK) return rc;
  h->dir_item = item;
  h->channel = static_cast<uint8_t>(dir_item_channel(&item));
  h->record_type = static_cast<uint8_t>(dir_item_record_type(&item));
  h->media_kind = static_cast<uint8_t>(dir_item_media(&item));
  h->img = item.img;
  if (h->mode == FILE_MODE_WRITE && item.down_cluster_no != 0)
    h->dir_item.end_length = static_cast<uint16_t>(h->end_offset);
  // A last cluster with end_length 0 counts as full, like one that has a successor. With 64
  // sectors per cluster, a last item's end_length of 10 gives 10, while 0 and 100 both give 64.
  uint32_t spc = h->pdp->sec_pre_clus;
  // A damaged end_length larger than a cluster must not reach into the next one.
  if (is_last_item(h->dir_item) && h->dir_item.end_length != 0)
    h->remain_sec = std::min<uint32_t>(h->dir_item.end_length, spc);
  else
    h->remain_sec = spc;
  h->up_cluster = item.up_cluster_no;
  h->first_cluster = item.first_cluster_no;
  // The first cluster's item carries the file's last item number, as finish_file stores it, so its
  // own number 0 has to be set here.
  h->cur_item_num = h->first_cluster == clus ? 0 : item.item_num;
  return CORE_OK;
}

namespace {

// Walks sec_num sectors from the current position along the file's chain,
// moving the record with it: data(count) for each piece of a cluster at the
// position (nonzero stops the walk), fill(count) for the sectors past the
// end of the file.
template <typename Data, typename Fill>
int walk_from_position(file_rec* h, uint32_t sec_num, Data&& data, Fill&& fill) {
  // For example, 10 sectors from offset 60 of a full 64-sector cluster become a piece of 4, a move
  // to the next cluster and a piece of 6, leaving cur_offset at 6.
  uint32_t n = sec_num;
  // Every pass moves to a later cluster, so the chain cannot hold more steps
  // than the partition has clusters.
  for (uint64_t step = 0; step <= h->pdp->total_clus; ++step) {
    // A request that ends exactly at remain_sec stays in this cluster; the next call then finds k
    // == 0 and moves on first.
    if (static_cast<uint64_t>(h->cur_offset) + n <= h->remain_sec) {
      if (n > 0 && data(n) != CORE_OK) return FILE_READ_FAILED;
      h->cur_offset += n;
      return CORE_OK;
    }
    // Without this check the unsigned subtraction below would wrap to a huge count.
    if (h->remain_sec < h->cur_offset) {
      fs_print("qv_file_read error, channel %d, cur_cluster%u, cur_offset%u, remain_sec%u\n", h->channel,
               h->cur_cluster, h->cur_offset, h->remain_sec);
      return FILE_READ_FAILED;
    }
    uint32_t k = h->remain_sec - h->cur_offset;
    if (k > 0) {
      // A read that crosses the end of the file succeeds: with 10 sectors in the last cluster, 10
      // from offset 6 give 4 of data and 6 of fill. One that starts at the end has k == 0, finds
      // no next cluster and returns the scan's result.
      if (data(k) != CORE_OK) return FILE_READ_FAILED;
      if (is_last_item(h->dir_item)) {
        // Past the end of the file the caller gets 0xFF bytes.
        h->cur_offset += k;
        return n > k && fill(n - k) != CORE_OK ? FILE_READ_FAILED : CORE_OK;
      }
    }
    n -= k;
    uint32_t next = 0;
    int rc = next_file_cluster(h->pdp, h->cur_cluster, h->channel, &next);
    if (rc != CORE_OK) return rc;
    rc = get_file_cur_clus(h, next);
    if (rc != CORE_OK) return rc;
    if (h->remain_sec == 0) return CORE_OK;
  }
  return FILE_READ_FAILED;
}

int read_from_position(file_rec* h, void* buffer, uint32_t sec_num) {
  auto* buf = static_cast<uint8_t*>(buffer);
  // The data step moves buf past what it read, so the fill starts right behind the file's last
  // sector.
  return walk_from_position(
      h, sec_num,
      [&](uint32_t count) -> int {
        if (read_cluster_data(h, count, buf) != CORE_OK) return FILE_READ_FAILED;
        buf += static_cast<size_t>(count) * SECTOR_BYTES;
        return CORE_OK;
      },
      [&](uint32_t count) -> int {
        std::memset(buf, 0xFF, static_cast<size_t>(count) * SECTOR_BYTES);
        return CORE_OK;
      });
}

// Appends count sectors at sector to the runs, joining a run they continue.
bool add_run(qv_run* runs, int max_runs, int* used, uint32_t dev, uint64_t sector, uint32_t count) {
  if (*used > 0) {
    qv_run& last = runs[*used - 1];
    // QV_RUN_FILL is a marker, not an address, so fill joins only fill. Disk runs join when
    // adjacent: 64 sectors at 1000 followed by 64 at 1064 become 128 at 1000. The length test
    // keeps the sum within 32 bits.
    const bool fill = sector == QV_RUN_FILL;
    if (last.dev == dev &&
        (fill ? last.sector == QV_RUN_FILL
              : last.sector != QV_RUN_FILL && last.sector + last.sectors == sector) &&
        last.sectors <= UINT32_MAX - count) {
      last.sectors += count;
      return true;
    }
  }
  // A full table fails the whole mapping, and file_map then restores the position; a piece that
  // joins the last run needs no free entry.
  if (*used >= max_runs) return false;
  runs[(*used)++] = {dev, sector, count};
  return true;
}

}  // namespace

int file_read(file_rec* h, void* buffer, uint32_t sec_num) {
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (sec_num == 0) fs_print("qv_file_read sec_num == 0\n");
  if (h->cur_cluster == 0 || h->pdp == nullptr) return FILE_NOTHING_THERE;
  // A failed read leaves the record where the call found it.
  file_rec before = *h;
  int rc = read_from_position(h, buffer, sec_num);
  // The whole record is copied back because the walk may have loaded another cluster's item along
  // with the position. Sectors already read stay in the buffer.
  if (rc != CORE_OK) *h = before;
  return rc;
}

int file_map(file_rec* h, uint32_t sec_num, qv_run* runs, int max_runs, int* used) {
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (h->cur_cluster == 0 || h->pdp == nullptr) return FILE_NOTHING_THERE;
  *used = 0;
  file_rec before = *h;
  const uint32_t dev = h->pdp->dev;
  // Success moves the record on just as a read of the same length would, so the next call
  // continues behind the mapped sectors.
  int rc = walk_from_position(
      h, sec_num,
      [&](uint32_t count) {
        return add_run(runs, max_runs, used, dev, position_sector(h), count) ? CORE_OK : FILE_READ_FAILED;
      },
      [&](uint32_t count) {
        return add_run(runs, max_runs, used, dev, QV_RUN_FILL, count) ? CORE_OK : FILE_READ_FAILED;
      });
  if (rc != CORE_OK) *h = before;
  return rc;
}

int file_goto_clus(file_rec* h, int disk, int part, uint32_t clus) {
  pdp_t* p = get_pdp(disk, part);
  if (p == nullptr) {
    fs_print("get_pdp failed !!!!!\n");
    return FILE_NOTHING_THERE;
  }
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (h->mode != FILE_MODE_READ) {
    fs_print("Invalid file read handle!!!!!\n");
    return FILE_BAD_HANDLE;
  }
  h->pdp = p;
  h->cur_cluster = clus;
  int rc = get_file_cur_clus(h, clus);
  if (rc != CORE_OK) return rc;
  // Only a file's first cluster is accepted, but the record stays positioned on clus either way.
  if (clus == h->dir_item.first_cluster_no) return CORE_OK;
  fs_print("WARNING!!! qv_file_goto_clus() first_cluster:%d, clus:%d\n", h->dir_item.first_cluster_no, clus);
  return FILE_NOTHING_THERE;
}

int file_seek(file_rec* h, uint32_t sector_pos) {
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (h->cur_cluster == 0 || h->pdp == nullptr) return FILE_NOTHING_THERE;
  uint64_t extent = 0;
  int rc = file_extent(h, &extent);
  if (rc != CORE_OK) return rc;
  if (sector_pos > extent) return FILE_OUT_OF_RANGE;
  uint32_t spc = h->pdp->sec_pre_clus;
  if (spc == 0) return FILE_OUT_OF_RANGE;
  // A position on a cluster boundary stays at the end of the earlier cluster.
  uint32_t steps = 0;
  uint32_t offset = 0;
  if (sector_pos > 0) {
    // With 64 sectors per cluster, position 64 gives step 0 and offset 64, and 65 gives step 1 and
    // offset 1. Seeking to the very end therefore needs no cluster after the last.
    steps = (sector_pos - 1) / spc;
    offset = sector_pos - steps * spc;
  }
  uint32_t clus = h->dir_item.first_cluster_no;
  // The chain is followed from the first cluster on each seek, in a local variable, so a broken
  // chain leaves the record's position unchanged.
  for (uint32_t i = 0; i < steps; ++i) {
    uint32_t next = 0;
    if (next_file_cluster(h->pdp, clus, h->channel, &next) != CORE_OK) return FILE_OUT_OF_RANGE;
    clus = next;
  }
  rc = get_file_cur_clus(h, clus);
  if (rc != CORE_OK) return rc;
  // Must come after get_file_cur_clus, which sets cur_offset to 0.
  h->cur_offset = offset;
  return CORE_OK;
}

int file_tell(file_rec* h, uint32_t* position) {
  if (!check_file_handle(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (position == nullptr) return CORE_OK;
  // An unpositioned record reports 0. Otherwise item 1 at offset 64 with 64 sectors per cluster
  // gives 128, the same position file_seek takes.
  if (h->cur_cluster == 0 || h->pdp == nullptr)
    *position = 0;
  else
    *position = h->cur_item_num * h->pdp->sec_pre_clus + h->cur_offset;
  return CORE_OK;
}

int file_close(file_rec* h) {
  if (!check_file_handle_position(h, SRC_FILE, __LINE__)) return FILE_BAD_HANDLE;
  if (h->mode == FILE_MODE_READ) {
    h->mode = FILE_MODE_FREE;
    return CORE_OK;
  }
  if (h->mode == FILE_MODE_WRITE) {
    // finish_file works from the cluster and end fields and does not look at mode, so the record
    // can be marked free first.
    h->mode = FILE_MODE_FREE;
    // The finishing write's result is not the caller's concern here.
    if (h->kind == KIND_RECORDING) finish_file(h, true);
    return CORE_OK;
  }
  // A record that is already free, such as one closed twice, ends up here.
  fs_print("Not a active file handle!!!!!\n");
  return FILE_BAD_HANDLE;
}

// The entry points: each gives the interface's value of its result.
int qv_file_read(file_rec* h, void* buffer, uint32_t sec_num) {
  clear_failure();
  return qv_answer(file_read(h, buffer, sec_num));
}

int qv_file_map(file_rec* h, uint32_t sec_num, qv_run* runs, int max_runs, int* used) {
  clear_failure();
  return qv_answer(file_map(h, sec_num, runs, max_runs, used));
}

int qv_file_goto_clus(file_rec* h, int disk, int part, uint32_t clus) {
  clear_failure();
  return qv_answer(file_goto_clus(h, disk, part, clus));
}

int qv_file_seek(file_rec* h, uint32_t sector_pos) {
  clear_failure();
  return qv_answer(file_seek(h, sector_pos));
}

int qv_file_tell(file_rec* h, uint32_t* position) {
  clear_failure();
  return qv_answer(file_tell(h, position));
}

int qv_file_close(file_rec* h) {
  clear_failure();
  return qv_answer(file_close(h));
}
