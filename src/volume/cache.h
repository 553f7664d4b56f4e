// Sector I/O: the disk I/O binding, raw transfers, the 512-buffer cache,
// host hooks, the shared 16-sector transfer area and the adapter's block pools.
#pragma once
#include <cstdint>

#include "qv_host.h"  // fs_hooks, set_fs_hooks

struct pdp_t;

constexpr int CACHE_BUFFERS = 512;
constexpr int CACHE_HASH_CHAINS = 256;
constexpr int SECTOR_BYTES = 512;
constexpr int TRANSFER_SECTORS = 16;

// Error kinds handed to report_io_error and returned by transfers. A failed
// transfer is a read or a write failure: the disk library reports no more.
constexpr int IO_KIND_WRITE = VOL_WRITE_FAILED;
constexpr int IO_KIND_READ = VOL_READ_FAILED;

struct buffer_head {
  uint32_t dev;
  uint64_t blocknr;
  uint8_t valid;
  uint8_t dirt;
  uint8_t count;
  buffer_head* prev;
  buffer_head* next;
  buffer_head* prev_free;
  buffer_head* next_free;
  uint8_t* data;
};

using disk_read_fn = int (*)(unsigned int disk, unsigned int count, uint64_t sector, void* buffer);
using disk_write_fn = int (*)(unsigned int disk, unsigned int count, uint64_t sector, const void* buffer);
struct disk_io_entry {
  disk_read_fn read;
  disk_write_fn write;
};
// The disk I/O binding every transfer goes through: the disk library's
// ide_read64 and ide_write64; tests and the image maker rebind it. A device
// number is the disk number: its high 16 bits, which would select another
// binding, are always 0, and a device number with them set names no disk.
extern disk_io_entry g_disk_io;

void fs_lock();    // calls the lock hook when installed
void fs_unlock();  // calls the unlock hook when installed

// Wake-up of a disk before a format, and of the next partition's disk when
// the write head nears the end (the host's wake hook when it has one).
void wake_disk(int disk);
int wake_partition_disk(pdp_t* pdp);

// Raw transfers: CORE_OK, or the error kind (IO_KIND_READ, IO_KIND_WRITE).
int read_sectors(uint32_t dev, uint16_t count, uint64_t sector, void* buffer);
int write_sectors(uint32_t dev, uint16_t count, uint64_t sector, const void* buffer);
// A raw read that reports no failure: callers that read ahead of need, or
// read again in smaller steps to find and report the failing sectors.
int try_read_sectors(uint32_t dev, uint16_t count, uint64_t sector, void* buffer);

// Buffer cache.
void init_buffers();
buffer_head* getblk(uint32_t dev, uint64_t blocknr);
buffer_head* read_block(uint32_t dev, uint64_t blocknr);
void release_block(buffer_head* bh);
int write_block(buffer_head* bh);
int sync_disk(uint32_t dev);
// Forgets unreferenced cached copies of sectors [first, first + count) of a
// disk, dirty or not (a format overwrites them on the disk directly).
void invalidate_blocks(uint32_t dev, uint64_t first, uint64_t count);
void dump_buffers();
// The cached copy of a sector when one is held (dirty or not), else nullptr;
// the buffer is neither referenced nor moved in the ring.
const uint8_t* peek_block(uint32_t dev, uint64_t blocknr);

// Called after every transfer to a disk (raw writes and write-backs) with
// the sectors and whether the write succeeded; copies of disk areas kept
// outside the cache follow the disk through it.
using sector_write_observer = void (*)(uint32_t dev, uint64_t sector, uint64_t count, const uint8_t* data,
                                       bool ok);
void add_sector_write_observer(sector_write_observer observer);
// Advanced whenever cached copies are discarded (init_buffers,
// invalidate_blocks); copies kept elsewhere compare it.
uint32_t cache_epoch();

// The 16-sector (8 KiB) transfer area shared by bulk copies.
uint8_t* transfer_area();
// Zeroes count sectors from first with raw writes of the cleared transfer
// area; CORE_OK, or the error kind of the first failed write (the rest is still
// written).
int zero_sectors(uint32_t dev, uint64_t first, uint64_t count);

// Fixed-size block pools of the path adapter.
struct block_pool;
extern block_pool g_pool_large;  // 33280-byte blocks (65 sectors)
extern block_pool g_pool_small;  // 4608-byte blocks (9 sectors)
void* pool_alloc(block_pool* pool);
void pool_free(block_pool* pool, void* block);
