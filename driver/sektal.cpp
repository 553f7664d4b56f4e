// The exported entry points: discovery of ZIZO disks, the disk table
// and sector transfers. Library state lasts from one ide_init to the next.
#include "sektal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "discovery.h"
#include "drive.h"
#include "drive_info.h"
#include "drive_list.h"

namespace {
// Disks are numbered from 0 without gaps, so the count, the mask and the filled capacities agree:
// three disks give disk_count 3 and present_mask 7.
struct disk_table_state {
  int32_t disk_count;
  uint32_t present_mask;
  std::array<uint64_t, SEKTAL_MAX_DISKS> capacity;
};

// Keeps its contents after ide_close, while g_drives is emptied; code that walks disk_count must
// therefore expect null drives.
disk_table_state g_table{};
// Owns the drives by disk number. A null slot is a number that was not found or has been closed.
std::array<std::unique_ptr<drive>, SEKTAL_MAX_DISKS> g_drives;
std::vector<drive_skipped> g_skipped;  // of the last discovery
std::vector<std::string> g_foreign;

// Shifts instead of copying memory, so the output does not depend on the host's byte order: 0x0102
// in 4 bytes becomes 02 01 00 00.
void put_le(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The open drive of a disk number (low 16 bits), or nullptr with errno set.
drive* drive_of(unsigned int disk) {
  // Higher bits are dropped, not rejected: 0x10001 selects disk 1. A caller that gives those bits
  // a meaning must test them first, as add_piece in core_source.cpp does.
  disk &= 0xFFFF;
  if (disk >= SEKTAL_MAX_DISKS || !g_drives[disk]) {
    errno = ENODEV;
    return nullptr;
  }
  // Ownership stays with g_drives, so the pointer is dead after the next ide_init or ide_close.
  return g_drives[disk].get();
}
}  // namespace

SEKTAL_API void ide_default_options(sektal_options* options) {
  if (!options) return;
  const read_policy policy;
  *options = sektal_options{};
  // ide_init_options copies this many bytes from the caller, so size must match the structure the
  // caller really holds.
  options->size = sizeof *options;
  options->retries = policy.retries;
  options->area_budget_ms = policy.area_budget_ms;
}

SEKTAL_API int ide_init_options(const sektal_options* options) {
  sektal_options o;
  ide_default_options(&o);
  // Copies only as much as both sides have. Fields past a shorter caller structure keep the
  // defaults set above, and the excess of a longer one is ignored.
  if (options) std::memcpy(&o, options, std::min<size_t>(options->size, sizeof o));
  std::vector<std::string> paths;
  if (o.drives) {
    // A null entry becomes an empty path rather than being left out, so the list keeps its length
    // and order.
    for (uint32_t i = 0; i < o.drive_count; ++i) paths.push_back(o.drives[i] ? o.drives[i] : "");
  } else {
    paths = block_devices("/sys/block");
  }
  drive_settings settings;
  settings.read_only = o.read_only != 0;
  settings.policy.retries = std::max(0, o.retries);
  settings.policy.area_budget_ms = o.area_budget_ms;

  // The old drives are closed before discovery opens new ones, so two sets are not held at once.
  // Descriptors handed out by ide_direct_source end here too.
  for (auto& d : g_drives) d.reset();
  g_table = disk_table_state{};
  discovery found = discover_drives(paths, o.drives != nullptr, settings);
  g_skipped = std::move(found.skipped);
  g_foreign = std::move(found.foreign);
  for (std::unique_ptr<drive>& d : found.drives) {
    const int n = g_table.disk_count++;
    g_table.capacity[n] = d->size_sectors();
    g_table.present_mask |= 1u << n;
    g_drives[n] = std::move(d);
  }
  // The result is 1 even when no disk was found; callers learn the number from ide_getinfo64.
  return 1;
}

SEKTAL_API int ide_init(void) { return ide_init_options(nullptr); }

SEKTAL_API int ide_close(void) {
  // Only the drives go. The table stays, so the count is still returned, and later transfers fail
  // with ENODEV.
  for (int i = 0; i < g_table.disk_count; ++i) g_drives[i].reset();
  return g_table.disk_count;
}

SEKTAL_API int ide_getinfo64(void* table) {
  if (!table) return g_table.disk_count;
  auto* out = static_cast<uint8_t*>(table);
  // Clearing first leaves CHANNEL_COUNT and RESERVED at 0, as they are not written below.
  std::memset(out, 0, SEKTAL_DISK_TABLE_SIZE);
  put_le(out + disk_table::DISK_COUNT, static_cast<uint32_t>(g_table.disk_count), 4);
  put_le(out + disk_table::PRESENT_MASK, g_table.present_mask, 4);
  // All 32 slots are written, absent disks as 0. The last starts at 16 + 8 * 31 = 264 and ends at
  // 272, exactly the table size.
  for (int i = 0; i < SEKTAL_MAX_DISKS; ++i)
    put_le(out + disk_table::CAPACITY + 8 * i, g_table.capacity[i], 8);
  return g_table.disk_count;
}

namespace {
// Shared checks of both transfers: the low 16 bits of the count, count 0
// moves nothing, a null buffer fails.
template <typename Buffer, typename Move>
int transfer(unsigned int disk, unsigned int count, Buffer* buffer, Move move) {
  // The order of the checks decides the result: an unknown disk fails even with count 0, while
  // count 0 succeeds even with a null buffer.
  drive* d = drive_of(disk);
  if (!d) return -1;
  // A count of 65536 becomes 0 here and succeeds without moving anything.
  count &= 0xFFFF;
  if (count == 0) return 0;
  if (!buffer) {
    errno = EFAULT;
    return -1;
  }
  return move(*d, count) ? 0 : -1;
}
}  // namespace

SEKTAL_API int ide_read64(unsigned int disk, unsigned int count, uint64_t sector, void* buffer) {
  return transfer(disk, count, buffer, [&](drive& d, uint32_t n) { return d.read(sector, n, buffer); });
}

SEKTAL_API int ide_write64(unsigned int disk, unsigned int count, uint64_t sector, const void* buffer) {
  return transfer(disk, count, buffer, [&](drive& d, uint32_t n) { return d.write(sector, n, buffer); });
}

SEKTAL_API int ide_direct_source(unsigned int disk, unsigned int count, uint64_t sector, int* fd,
                                 uint64_t* offset) {
  drive* d = drive_of(disk);
  // Unlike in transfer, count is not cut to 16 bits, and 0 is a failure because there is no range
  // to point at.
  if (!d || count == 0 || !fd || !offset) return -1;
  return d->direct_source(sector, count, fd, offset) ? 0 : -1;
}

SEKTAL_API int ide_read64_salvage(unsigned int disk, unsigned int count, uint64_t sector, void* buffer) {
  uint32_t unreadable = 0;
  const int moved = transfer(disk, count, buffer,
                             [&](drive& d, uint32_t n) { return d.salvage(sector, n, buffer, &unreadable); });
  if (moved != 0) return -1;
  // The call has succeeded, yet errno is set: a positive result is the number of unreadable
  // sectors in the buffer, 0 means everything was read and -1 means failure.
  if (unreadable) errno = EIO;
  return static_cast<int>(unreadable);
}

SEKTAL_API int ide_unreadable(unsigned int disk, uint64_t sector, uint64_t count, sektal_range* ranges,
                              int max) {
  drive* d = drive_of(disk);
  if (!d) return -1;
  const std::vector<sector_run> runs = d->unreadable(sector, count);
  // At most max ranges are stored, but the full number is returned, so a caller can pass null
  // ranges first to learn the size it needs.
  for (size_t i = 0; i < runs.size() && ranges && static_cast<int>(i) < max; ++i)
    ranges[i] = {runs[i].first, runs[i].count};
  return static_cast<int>(runs.size());
}

SEKTAL_API int ide_mark_unreadable(const char* path, uint64_t sector, uint64_t count) {
  if (!path) return -1;
  mark_unreadable(path, sector, count);
  return 0;
}

SEKTAL_API void ide_describe_drives(drive_report* report) {
  if (!report) return;
  *report = drive_report{};
  for (int n = 0; n < g_table.disk_count; ++n) {
    disk_backing b;
    b.sectors = g_table.capacity[n];
    // After ide_close there is no drive, but an entry with the capacity is still added, so that
    // the position in report->disks stays the disk number.
    if (const drive* d = g_drives[n].get()) {
      b.description = d->describe();
      b.facts = d->facts();
      for (const sector_run& r : d->unreadable(0, b.sectors)) b.unreadable.push_back({r.first, r.count});
    }
    report->disks.push_back(std::move(b));
  }
  report->skipped = g_skipped;
  report->foreign = g_foreign;
}

SEKTAL_API int ide_read_whole_disk(unsigned int disk, int (*chunk)(void*, const uint8_t*, size_t),
                                   void* context, uint64_t* unreadable) {
  drive* d = drive_of(disk);
  if (!d || !chunk) return -1;
  drive& stored = d->stored();
  constexpr uint32_t CHUNK_SECTORS = 2048;
  // 2048 * 512 bytes is 1 MiB, a multiple of the 4096 alignment, as aligned_alloc requires.
  constexpr size_t CHUNK_BYTES = static_cast<size_t>(CHUNK_SECTORS) * DRIVE_SECTOR_BYTES;
  // Memory from aligned_alloc must go back through free, not delete.
  struct freer {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Aligned, so that a block device is read straight into it.
  std::unique_ptr<uint8_t, freer> buffer(static_cast<uint8_t*>(std::aligned_alloc(4096, CHUNK_BYTES)));
  if (!buffer) {
    errno = ENOMEM;
    return -1;
  }
  uint64_t bad = 0;
  const uint64_t total = stored.size_sectors();
  for (uint64_t sector = 0; sector < total;) {
    // The last chunk may be short: 5000 sectors are delivered as 2048, 2048 and 904.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(CHUNK_SECTORS, total - sector));
    uint32_t missed = 0;
    if (!stored.salvage(sector, count, buffer.get(), &missed)) return -1;
    bad += missed;
    // A callback that returns 0 ends the walk early without an error; the count of bad sectors
    // then covers the chunks delivered so far, this one included.
    if (!chunk(context, buffer.get(), static_cast<size_t>(count) * DRIVE_SECTOR_BYTES)) break;
    sector += count;
  }
  if (unreadable) *unreadable = bad;
  return 0;
}

// One entry point that does nothing, under three names.
SEKTAL_API int ide_wakeup(...) { return 0; }
SEKTAL_API int ide_setstandby(...) __attribute__((alias("ide_wakeup")));
SEKTAL_API int ide_setstandby_multi(...) __attribute__((alias("ide_wakeup")));
// errno belongs to the calling thread and later calls may change it, so it must be read right
// after the failure, on the same thread.
SEKTAL_API int ide_GetLastError(void) { return errno; }
