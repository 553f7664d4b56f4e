#include "core/adapter_io.h"

#include "core/core_lock.h"
#include "qv.h"

namespace {

// Each call under the core lock, so that a worker thread and the host's own
// thread can both use the core.
int locked_read_partitions(int disk, partition_pair table[PARTITIONS_PER_DISK]) {
  core_guard guard(core_mutex());
  return read_partitions(disk, table);
}
file_rec* locked_fopen(const char* path, const char* mode) {
  core_guard guard(core_mutex());
  return qv_fopen(path, mode);
}
size_t locked_fread(void* buffer, size_t size, size_t count, file_rec* stream) {
  core_guard guard(core_mutex());
  return qv_fread(buffer, size, count, stream);
}
int locked_fclose(file_rec* stream) {
  core_guard guard(core_mutex());
  return qv_fclose(stream);
}
intptr_t locked_findfirst(const char* pattern, void* result) {
  core_guard guard(core_mutex());
  return qv_findfirst(pattern, result);
}
int locked_findnext(intptr_t handle, void* result) {
  core_guard guard(core_mutex());
  return qv_findnext(handle, result);
}
int locked_findclose(intptr_t handle) {
  core_guard guard(core_mutex());
  return qv_findclose(handle);
}

}  // namespace

const adapter_io& core_adapter_io() {
  static const adapter_io io = {locked_read_partitions, locked_fopen,     locked_fread,
                                locked_fclose,          locked_findfirst, locked_findnext,
                                locked_findclose};
  return io;
}
