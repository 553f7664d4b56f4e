// Fixed-size block pools for the path adapter's read buffers. They only
// grow, four blocks at a time; every chunk is freed at program exit.
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/print.h"
#include "volume/cache.h"

namespace {
constexpr size_t GROWTH_STEP = 4;
constexpr size_t CHUNK_LINK_BYTES = 8;  // a chunk starts with the link to the next chunk

void* next_of(void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void set_next(void* block, void* next) { std::memcpy(block, &next, sizeof next); }
}  // namespace

struct block_pool {
  // Free blocks keep the free-list link in their first word.
  constexpr explicit block_pool(size_t size) : block_size(size < sizeof(void*) ? sizeof(void*) : size) {}
  ~block_pool() {
    while (chunks) {
      void* next = next_of(chunks);
      std::free(chunks);
      chunks = next;
    }
  }
  block_pool(const block_pool&) = delete;
  block_pool& operator=(const block_pool&) = delete;

  size_t block_size;
  void* chunks = nullptr;
  void* free_list = nullptr;
};

block_pool g_pool_large(65 * SECTOR_BYTES);
block_pool g_pool_small(9 * SECTOR_BYTES);

namespace {
void grow(block_pool* pool) {
  const size_t bytes = GROWTH_STEP * pool->block_size + CHUNK_LINK_BYTES;
  fs_print("buffer grow %ld bytes\n", static_cast<long>(bytes));
  auto* chunk = static_cast<uint8_t*>(std::malloc(bytes));
  if (!chunk) throw std::bad_alloc();
  set_next(chunk, pool->chunks);
  pool->chunks = chunk;
  uint8_t* first = chunk + CHUNK_LINK_BYTES;
  for (size_t i = 0; i < GROWTH_STEP; ++i) {
    uint8_t* block = first + i * pool->block_size;
    set_next(block, i + 1 < GROWTH_STEP ? block + pool->block_size : nullptr);
  }
  pool->free_list = first;
}
}  // namespace

void* pool_alloc(block_pool* pool) {
  fs_lock();
  if (!pool->free_list) grow(pool);
  void* block = pool->free_list;
  pool->free_list = next_of(block);
  fs_unlock();
  return block;
}

void pool_free(block_pool* pool, void* block) {
  if (!block) return;
  fs_lock();
  set_next(block, pool->free_list);
  pool->free_list = block;
  fs_unlock();
}
