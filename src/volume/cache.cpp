// The disk I/O binding, raw transfers and the 512-buffer sector cache.
#include "volume/cache.h"

#include <cstring>

#include "common/core_failure.h"
#include "common/print.h"
#include "qv.h"
#include "sektal.h"
#include "volume/mount.h"
#include "volume/pdp.h"

disk_io_entry g_disk_io = {ide_read64, ide_write64};

namespace {

fs_hooks g_hooks{};
constexpr int MAX_WRITE_OBSERVERS = 4;
// Slots fill from the front and are not emptied here, so the first null slot marks the end of the
// registered observers.
sector_write_observer g_write_observers[MAX_WRITE_OBSERVERS];
uint32_t g_cache_epoch = 0;

void observe_write(uint32_t dev, uint64_t sector, uint64_t count, const void* data, bool ok) {
  for (sector_write_observer o : g_write_observers) {
    if (o) o(dev, sector, count, static_cast<const uint8_t*>(data), ok);
  }
}

// Buffers holding a sector are found through g_hash; the ring from free_list_head links them in
// order of reuse. Referenced buffers stay on the ring too, and only their count keeps them from
// being reused.
buffer_head g_buffers[CACHE_BUFFERS];
buffer_head* g_hash[CACHE_HASH_CHAINS];
buffer_head* free_list_head;
alignas(512) uint8_t g_block_data[CACHE_BUFFERS][SECTOR_BYTES];
alignas(512) uint8_t g_transfer_area[TRANSFER_SECTORS * SECTOR_BYTES];

int disk_of(uint32_t dev) { return static_cast<int>(dev & 0xFFFF); }

// A device number that names no disk fails like a dead disk.
int table_read(uint32_t dev, unsigned count, uint64_t sector, void* buffer) {
  if ((dev >> 16) != 0 || !g_disk_io.read) return -1;
  return g_disk_io.read(dev, count, sector, buffer);
}

int table_write(uint32_t dev, unsigned count, uint64_t sector, const void* buffer) {
  if ((dev >> 16) != 0 || !g_disk_io.write) return -1;
  return g_disk_io.write(dev, count, sector, buffer);
}

// The low 8 bits select one of the 256 chains: sectors 5 and 261 both land on chain 5. The device
// takes no part, so find_block has to compare dev as well.
int hash_of(uint64_t blocknr) { return static_cast<int>(blocknr & 0xFF); }

buffer_head* find_block(uint32_t dev, uint64_t blocknr) {
  for (buffer_head* bh = g_hash[hash_of(blocknr)]; bh; bh = bh->next) {
    if (bh->dev == dev && bh->blocknr == blocknr) return bh;
  }
  return nullptr;
}

// A buffer alone on its chain has no neighbours, just like one on no chain; being the chain's head
// tells them apart.
bool on_hash_chain(const buffer_head* bh) {
  return bh->prev || bh->next || g_hash[hash_of(bh->blocknr)] == bh;
}

// Finds the chain through bh->blocknr, so it has to run before the buffer is given another sector
// number.
void remove_from_hash(buffer_head* bh) {
  if (!on_hash_chain(bh)) return;
  if (bh->prev) {
    bh->prev->next = bh->next;
  } else {
    g_hash[hash_of(bh->blocknr)] = bh->next;
  }
  if (bh->next) bh->next->prev = bh->prev;
  bh->prev = bh->next = nullptr;
}

void insert_into_hash(buffer_head* bh) {
  buffer_head*& head = g_hash[hash_of(bh->blocknr)];
  bh->prev = nullptr;
  bh->next = head;
  if (head) head->prev = bh;
  head = bh;
}

void remove_from_free_ring(buffer_head* bh) {
  if (!bh->prev_free || !bh->next_free) {
    fs_print("Free block list corrupted");
    return;
  }
  // When the head itself leaves, the next oldest buffer becomes the head.
  if (free_list_head == bh) free_list_head = bh->next_free;
  bh->prev_free->next_free = bh->next_free;
  bh->next_free->prev_free = bh->prev_free;
  bh->prev_free = bh->next_free = nullptr;
}

// The tail of the ring is the buffer just before free_list_head: the newest.
void insert_at_ring_tail(buffer_head* bh) {
  if (!free_list_head) {
    free_list_head = bh->prev_free = bh->next_free = bh;
    return;
  }
  buffer_head* tail = free_list_head->prev_free;
  bh->prev_free = tail;
  bh->next_free = free_list_head;
  tail->next_free = bh;
  free_list_head->prev_free = bh;
}

// Walks from the oldest buffer and skips referenced ones. A cache hit does not move a buffer, so
// the order is that of when buffers were last assigned a sector, not when they were last used.
buffer_head* oldest_unreferenced() {
  buffer_head* bh = free_list_head;
  if (!bh) return nullptr;
  do {
    if (bh->count == 0) return bh;
    bh = bh->next_free;
  } while (bh && bh != free_list_head);
  return nullptr;
}

// Writes one dirty buffer; the buffer is clean afterwards whatever happened.
int write_dirty(buffer_head* bh) {
  int kind = CORE_OK;
  if (table_write(bh->dev, 1, bh->blocknr, bh->data) != 0) {
    kind = IO_KIND_WRITE;
    note_failed_sectors(bh->dev, bh->blocknr, 1);
    report_io_error(disk_of(bh->dev), bh->blocknr, kind);
  }
  // Observers hear of failed writes too, with ok false, because the sector's contents on the disk
  // are then uncertain.
  observe_write(bh->dev, bh->blocknr, 1, bh->data, kind == CORE_OK);
  bh->dirt = 0;
  return kind;
}
}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call; null leaves the
// installed ones in place.
void set_fs_hooks(const fs_hooks* hooks) {
  if (hooks) g_hooks = *hooks;
}

void fs_lock() {
  if (g_hooks.lock) g_hooks.lock();
}

void fs_unlock() {
  if (g_hooks.unlock) g_hooks.unlock();
}

void wake_disk(int disk) { ide_wakeup(disk); }

int wake_partition_disk(pdp_t* pdp) {
  const int disk = static_cast<int>(pdp->dev);
  if (g_hooks.wake) return g_hooks.wake(disk);
  return ide_wakeup(disk);
}

// A failure is reported once for the whole request: under its first sector, with count giving the
// extent.
int read_sectors(uint32_t dev, uint16_t count, uint64_t sector, void* buffer) {
  if (table_read(dev, count, sector, buffer) == 0) return CORE_OK;
  note_failed_sectors(dev, sector, count);
  report_io_error(disk_of(dev), sector, IO_KIND_READ, count);
  return IO_KIND_READ;
}

int try_read_sectors(uint32_t dev, uint16_t count, uint64_t sector, void* buffer) {
  return table_read(dev, count, sector, buffer) == 0 ? CORE_OK : IO_KIND_READ;
}

int qv_direct_source(uint32_t dev, uint32_t count, uint64_t sector, int* fd, uint64_t* offset) {
  // Only while the core's reads of that disk go to the disk library: what a
  // test double or another table entry reads may differ from the file.
  if ((dev >> 16) != 0 || g_disk_io.read != ide_read64) return -1;
  return ide_direct_source(dev & 0xFFFF, count, sector, fd, offset);
}

// Goes past the cache: a cached copy of these sectors is neither updated nor dropped, so callers
// that overwrite cached sectors need invalidate_blocks.
int write_sectors(uint32_t dev, uint16_t count, uint64_t sector, const void* buffer) {
  if (table_write(dev, count, sector, buffer) == 0) {
    observe_write(dev, sector, count, buffer, true);
    return CORE_OK;
  }
  note_failed_sectors(dev, sector, count);
  report_io_error(disk_of(dev), sector, IO_KIND_WRITE);
  observe_write(dev, sector, count, buffer, false);
  return IO_KIND_WRITE;
}

// Forgets every buffer, dirty or referenced, without writing anything back; changes that must
// reach the disk need sync_disk first.
void init_buffers() {
  ++g_cache_epoch;
  for (int i = 0; i < CACHE_BUFFERS; ++i) {
    buffer_head& bh = g_buffers[i];
    bh.dev = 0;
    bh.blocknr = 0;
    bh.valid = bh.dirt = bh.count = 0;
    bh.prev = bh.next = nullptr;
    // Adding CACHE_BUFFERS keeps the index from going negative: buffer 0 gets 511 as its
    // predecessor, which closes the ring.
    bh.prev_free = &g_buffers[(i + CACHE_BUFFERS - 1) % CACHE_BUFFERS];
    bh.next_free = &g_buffers[(i + 1) % CACHE_BUFFERS];
    bh.data = g_block_data[i];
  }
  free_list_head = &g_buffers[0];
  for (buffer_head*& chain : g_hash) chain = nullptr;
}

// Returns the sector's buffer with one more reference, which the caller gives back with
// release_block, or null when all buffers are referenced. The data is not read: while valid is 0
// it may still be another sector's bytes, which is why read_block exists.
buffer_head* getblk(uint32_t dev, uint64_t blocknr) {
  for (;;) {
    if (buffer_head* found = find_block(dev, blocknr)) {
      ++found->count;
      return found;
    }
    buffer_head* bh = oldest_unreferenced();
    if (!bh) return nullptr;
    // Referenced before the write-back, so that another thread's search for a reusable buffer
    // passes it over.
    bh->count = 1;
    // Both removals come before dev and blocknr change, as the old number is what leads to the old
    // chain.
    remove_from_hash(bh);
    remove_from_free_ring(bh);
    if (bh->dirt) write_dirty(bh);
    bh->dev = dev;
    bh->blocknr = blocknr;
    bh->dirt = bh->valid = 0;
    // The write-back may have let another thread cache the sector meanwhile.
    if (find_block(dev, blocknr)) {
      // Gives the buffer back unhashed and unreferenced; the next turn of the loop then finds the
      // other thread's copy and references that.
      bh->dev = 0;
      bh->blocknr = 0;
      bh->count = 0;
      insert_at_ring_tail(bh);
      continue;
    }
    insert_at_ring_tail(bh);
    insert_into_hash(bh);
    return bh;
  }
}

buffer_head* read_block(uint32_t dev, uint64_t blocknr) {
  buffer_head* bh = getblk(dev, blocknr);
  if (!bh) {
    fs_print("getblk failed, no free buffer!\n");
    dump_buffers();
    return nullptr;
  }
  if (bh->valid) return bh;
  if (table_read(dev, 1, blocknr, bh->data) != 0) {
    note_failed_sectors(dev, blocknr, 1);
    report_io_error(disk_of(dev), blocknr, IO_KIND_READ);
    // The buffer stays hashed with valid 0, so a later read_block of this sector tries the disk
    // again.
    release_block(bh);
    return nullptr;
  }
  bh->valid = 1;
  return bh;
}

// Drops one reference and writes nothing: a dirty buffer waits for write_block, sync_disk or its
// reuse in getblk.
void release_block(buffer_head* bh) {
  if (!bh) return;
  if (bh->count == 0) {
    fs_print("Trying to free free buffer\n");
    return;
  }
  --bh->count;
}

int write_block(buffer_head* bh) {
  if (!bh || !bh->dirt) return CORE_OK;
  return write_dirty(bh);
}

// Goes on after a failure so that the disk's other dirty buffers are still written; the result is
// the kind of the last failure, or 0.
int sync_disk(uint32_t dev) {
  int last_failure = 0;
  for (buffer_head& bh : g_buffers) {
    if (!bh.dirt || bh.dev != dev) continue;
    if (int kind = write_dirty(&bh)) last_failure = kind;
  }
  return last_failure;
}

void dump_buffers() {
  for (int i = 0; i < CACHE_BUFFERS; ++i) {
    const buffer_head& bh = g_buffers[i];
    fs_print(
        "NO=%d:dev=%d,blocknr=%lld,count=%d,dirt=%d,this=%p,prev=%p,next=%p,prev_free=%p,next_free=%p%s\n", i,
        static_cast<int>(bh.dev), static_cast<long long>(bh.blocknr), bh.count, bh.dirt,
        static_cast<const void*>(&bh), static_cast<const void*>(bh.prev), static_cast<const void*>(bh.next),
        static_cast<const void*>(bh.prev_free), static_cast<const void*>(bh.next_free),
        &bh == free_list_head ? "(free_list_head)" : "");
  }
  // Counts ring members, referenced or not. The bound ends the walk at 513 if damaged links never
  // lead back to the head.
  int available = 0;
  if (const buffer_head* bh = free_list_head) {
    do {
      ++available;
      bh = bh->next_free;
    } while (bh && bh != free_list_head && available <= CACHE_BUFFERS);
  }
  if (available == CACHE_BUFFERS) {
    fs_print("Buffer seems all right!\n");
  } else {
    fs_print("Buffer leaking! available = %d, total = %d\n", available, CACHE_BUFFERS);
  }
}

const uint8_t* peek_block(uint32_t dev, uint64_t blocknr) {
  const buffer_head* bh = find_block(dev, blocknr);
  // A buffer handed out by getblk but not yet filled counts as not cached.
  return bh && bh->valid ? bh->data : nullptr;
}

// Registering the same observer again changes nothing, so it is called once per write.
void add_sector_write_observer(sector_write_observer observer) {
  for (sector_write_observer& o : g_write_observers) {
    if (o == observer) return;
    if (o == nullptr) {
      o = observer;
      return;
    }
  }
}

uint32_t cache_epoch() { return g_cache_epoch; }

uint8_t* transfer_area() { return g_transfer_area; }

// Overwrites the shared transfer area, so nothing a caller still needs may be in it. 40 sectors go
// out as writes of 16, 16 and 8.
int zero_sectors(uint32_t dev, uint64_t first, uint64_t count) {
  std::memset(g_transfer_area, 0, sizeof g_transfer_area);
  int first_error = CORE_OK;
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = count - done < TRANSFER_SECTORS ? count - done : TRANSFER_SECTORS;
    const int err = write_sectors(dev, static_cast<uint16_t>(n), first + done, g_transfer_area);
    if (err != CORE_OK && first_error == CORE_OK) first_error = err;
    done += n;
  }
  return first_error;
}

void invalidate_blocks(uint32_t dev, uint64_t first, uint64_t count) {
  ++g_cache_epoch;
  for (buffer_head& bh : g_buffers) {
    // Subtracting first avoids the overflow that first + count could have: with first 100 and
    // count 8, sector 107 gives 7 and matches, 108 gives 8 and does not. Referenced buffers are
    // left to their holders.
    if (!bh.valid || bh.count != 0 || bh.dev != dev || bh.blocknr < first || bh.blocknr - first >= count)
      continue;
    // Only the hash link goes; the buffer keeps its place on the ring and is reused from there.
    remove_from_hash(&bh);
    bh.valid = 0;
    bh.dirt = 0;
  }
}
