/*
 * Puts the core's calls behind a table of function pointers, so that callers work through
 * adapter_io and never name the core functions. Each wrapper takes the core mutex, makes one core
 * call and hands its result back as the guard lets go. The lock spans a single call and not a
 * sequence: another thread's calls can fall between an open, its reads and its close.
 */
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
// The mutex must be recursive here, since qv_fopen can take the same lock again through the core's
// hooks.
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
// qv_findnext takes no lock of its own, so this guard is what keeps two threads apart.
int locked_findnext(intptr_t handle, void* result) {
  core_guard guard(core_mutex());
  return qv_findnext(handle, result);
}
int locked_findclose(intptr_t handle) {
  core_guard guard(core_mutex());
  return qv_findclose(handle);
}
int locked_findsuspect(intptr_t handle, char* reason, size_t size) {
  core_guard guard(core_mutex());
  return qv_findsuspect(handle, reason, size);
}
int locked_fsuspect(file_rec* stream, char* reason, size_t size) {
  core_guard guard(core_mutex());
  return qv_fsuspect(stream, reason, size);
}

size_t locked_fmap(file_rec* stream, size_t n, qv_run* runs, int max_runs, int* used) {
  core_guard guard(core_mutex());
  return qv_fmap(stream, n, runs, max_runs, used);
}
int locked_fseek(file_rec* stream, long offset) {
  core_guard guard(core_mutex());
  // The last argument 0 makes offset count from the start of the stream.
  return qv_fseek(stream, offset, 0);
}
int locked_direct_source(uint32_t dev, uint32_t count, uint64_t sector, int* fd, uint64_t* offset) {
  core_guard guard(core_mutex());
  return qv_direct_source(dev, count, sector, fd, offset);
}
uint64_t locked_bytes_left(const file_rec* stream) {
  core_guard guard(core_mutex());
  return qv_stream_bytes_left(stream);
}
int locked_read_salvage(uint32_t dev, uint32_t count, uint64_t sector, void* buffer, qv_sector_range* ranges,
                        int max_ranges, int* used) {
  core_guard guard(core_mutex());
  return qv_read_salvage(dev, count, sector, buffer, ranges, max_ranges, used);
}

}  // namespace

const adapter_io& core_adapter_io() {
  // The entries are matched to the members of adapter_io by position, so their order must follow
  // the struct. A member added at its end without an entry here would become nullptr.
  static const adapter_io io = {
      locked_read_partitions, locked_fopen,         locked_fread,       locked_fclose,      locked_findfirst,
      locked_findnext,        locked_findclose,     locked_findsuspect, locked_fsuspect,    locked_fmap,
      locked_fseek,           locked_direct_source, locked_bytes_left,  locked_read_salvage};
  return io;
}
