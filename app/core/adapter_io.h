// The path-adapter calls the search walk and the download worker make.
// Hosts use the core's qv_ functions; tests put fakes in their place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qv.h"
#include "qv_host.h"

struct adapter_io {
  int (*read_partitions)(int disk, partition_pair table[PARTITIONS_PER_DISK]);
  file_rec* (*fopen)(const char* path, const char* mode);
  size_t (*fread)(void* buffer, size_t size, size_t count, file_rec* stream);
  int (*fclose)(file_rec* stream);
  intptr_t (*findfirst)(const char* pattern, void* result);
  int (*findnext)(intptr_t handle, void* result);
  int (*findclose)(intptr_t handle);
  // Whether the recording last listed / an open stream is suspect
  // (SUSPECT_FOUND, with the reason), clean (SUSPECT_NONE) or not a
  // recording (SUSPECT_NO_SUCH); nullptr: never suspect.
  int (*findsuspect)(intptr_t handle, char* reason, size_t size);
  int (*fsuspect)(file_rec* stream, char* reason, size_t size);
  // Where a recording stream's next bytes lie on its disk (qv_fmap), a move
  // to a stream offset (qv_fseek from the start), and the file that holds
  // disk sectors unchanged (qv_direct_source); nullptr: the bytes are only
  // read through fread.
  size_t (*fmap)(file_rec* stream, size_t n, qv_run* runs, int max_runs, int* used);
  int (*fseek)(file_rec* stream, long offset);
  int (*direct_source)(uint32_t dev, uint32_t count, uint64_t sector, int* fd, uint64_t* offset);
  uint64_t (*bytes_left)(const file_rec* stream);  // qv_stream_bytes_left
  // The sectors of a run, unreadable ones zero-filled and given back
  // (qv_read_salvage); nullptr: a read that fails ends the copy there.
  int (*read_salvage)(uint32_t dev, uint32_t count, uint64_t sector, void* buffer, qv_sector_range* ranges,
                      int max_ranges, int* used);
};

// The core's own calls (read_partitions, qv_fopen, qv_fread, ...), each
// under the core lock.
const adapter_io& core_adapter_io();

// A listing handle from findfirst is open when it is neither 0 nor -1.
inline bool find_handle_open(intptr_t handle) { return handle != 0 && handle != ADAPT_NO_LISTING; }
