// The path-adapter calls the search walk and the download worker make.
// Hosts use the core's qv_ functions; tests put fakes in their place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qv_host.h"

struct file_rec;

struct adapter_io {
  int (*read_partitions)(int disk, partition_pair table[PARTITIONS_PER_DISK]);
  file_rec* (*fopen)(const char* path, const char* mode);
  size_t (*fread)(void* buffer, size_t size, size_t count, file_rec* stream);
  int (*fclose)(file_rec* stream);
  intptr_t (*findfirst)(const char* pattern, void* result);
  int (*findnext)(intptr_t handle, void* result);
  int (*findclose)(intptr_t handle);
};

// The core's own calls (read_partitions, qv_fopen, qv_fread, ...), each
// under the core lock.
const adapter_io& core_adapter_io();

// A listing handle from findfirst is open when it is neither 0 nor -1.
inline bool find_handle_open(intptr_t handle) { return handle != 0 && handle != -1; }
