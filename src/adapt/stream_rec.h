// The adapter's part of a file record: what a stream or a day listing keeps
// beside the file layer's position. One per record of the file layer's
// table, at the same index.
#pragma once
#include <cstdint>

struct file_rec;

struct stream_rec {
  uint64_t file_size;  // stream size in bytes (recordings may pass 4 GiB)
  void* pool_block;    // block taken from an adapter pool
  uint8_t* buffer;     // pool_block rounded up to 512
  uint32_t buf_size;
  uint64_t pos;          // byte position
  uint64_t window;       // stream position of buffer[0]; NO_WINDOW when empty
  uint64_t area_sector;  // player file or summary block start
  uint8_t buf_dirty;
  uint8_t* day_map;         // day listing bitmap
  uint32_t listed_cluster;  // first cluster of the recording a listing returned last
};

// The adapter's part of f, a record of the table.
stream_rec* stream_of(file_rec* f);
const stream_rec* stream_of(const file_rec* f);

// alloc_file_rec with the adapter's part cleared as well.
file_rec* alloc_stream_rec();
