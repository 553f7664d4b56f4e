/*
 * Has the core partition, format and mount a disk in memory, gives it a settable clock and opens
 * records for writing. The clock value is one global, so a second fixed_clock overwrites the first
 * and its end removes the clock for both. Likewise each formatted_disk resets the shared core
 * state when it is built and destroyed, so they must not overlap. The disk_ readers take their
 * bytes from the sparse disk and bypass the cache.
 */
#include "writer_fixture.h"

#include "common/le.h"
#include "file/dir_item_layout.h"
#include "file/file_rec.h"
#include "mount_fixture.h"
#include "qv.h"
#include "volume/cache.h"
#include "qv_host.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/ptable.h"

namespace {
uint32_t g_fixed_now;
uint32_t read_fixed_clock() { return g_fixed_now; }
}  // namespace

fixed_clock::fixed_clock(uint32_t packed_time) {
  g_fixed_now = packed_time;
  set_fs_clock(read_fixed_clock);
}
fixed_clock::~fixed_clock() { set_fs_clock(nullptr); }
void fixed_clock::set(uint32_t packed_time) { g_fixed_now = packed_time; }
void fixed_clock::advance(int32_t seconds) { g_fixed_now = time_add(g_fixed_now, seconds); }
uint32_t fixed_clock::now() const { return g_fixed_now; }

formatted_disk::formatted_disk(const std::vector<uint64_t>& sizes, uint32_t k, bool adapt)
    : disks_(1), partitions_(static_cast<int>(sizes.size())) {
  uint64_t total = 0;
  for (uint64_t s : sizes) total += s;
  disks_[0].capacity = total;
  // Has to exist before the core writes partitions. It is declared after disks_ and therefore
  // destroyed before them.
  binding_ = std::make_unique<memory_disk_binding>(&disks_);
  reset_core_state();
  // Takes at most PARTITIONS_PER_DISK sizes; sizes of 100 and 200 give the entries {0, 100} and
  // {100, 200}.
  partition_pair table[PARTITIONS_PER_DISK] = {};
  uint64_t start = 0;
  for (int i = 0; i < partitions_; ++i) {
    table[i] = {start, sizes[i]};
    start += sizes[i];
  }
  format_result_ = write_partitions(0, table);
  // Stops at the first failure, which format_result() then reports.
  for (int i = 0; i < partitions_ && format_result_ == 0; ++i) format_result_ = qv_format_driver(0, i, k);
  set_fs_adapt(adapt ? 1 : 0);
  remount();
}

formatted_disk::~formatted_disk() {
  set_fs_adapt(0);
  // Records hold pointers to driver slots, so they are closed before the slots are freed.
  close_all_file_records();
  reset_core_state();
}

pdp_t* formatted_disk::part(int n) { return get_pdp(0, n); }

uint64_t formatted_disk::data_sector(int n, uint32_t clus, uint32_t offset) {
  pdp_t* p = part(n);
  return p->start_sector + p->data_off + static_cast<uint64_t>(clus) * p->sec_pre_clus + offset;
}

void formatted_disk::remount() {
  for (int i = 0; i < partitions_; ++i) {
    unmount_partition(0, i);
    qv_fs_mount(0, i);
  }
  // Chains are built once, after all partitions are mounted again.
  build_all_chains();
}

file_rec* open_for_writing(pdp_t* pdp, uint32_t channel, uint32_t data_start, uint8_t record_type) {
  file_rec* f = alloc_file_rec();
  if (!f) return nullptr;
  f->mode = FILE_MODE_WRITE;
  f->kind = KIND_RECORDING;
  f->pdp = pdp;
  f->channel = static_cast<uint8_t>(channel);
  f->media_kind = 2;
  f->record_type = record_type;
  f->data_start = data_start;
  // The slot is chosen by the partition's type, so pdp must be mounted with a type that is a valid
  // index; a previous work driver is replaced.
  g_work_driver[pdp->type] = pdp;
  return f;
}

// The same seed gives the same bytes, and a smaller count gives a prefix of a larger one.
std::vector<uint8_t> pattern_sectors(uint32_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 512);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

dir_item_t disk_dir_item(sparse_disk& disk, const pdp_t* pdp, uint32_t clus) {
  dir_item_t item{};
  uint64_t sector = pdp->start_sector + pdp->dir_off + clus / dir_item_layout::ITEMS_PER_SECTOR;
  dir_item_decode(disk.sector(sector) + (clus % dir_item_layout::ITEMS_PER_SECTOR) * dir_item_layout::SIZE,
                  &item);
  return item;
}

uint8_t disk_index_byte(sparse_disk& disk, const pdp_t* pdp, uint32_t clus) {
  return disk.sector(pdp->start_sector + pdp->index_off + clus / 512)[clus % 512];
}
