/*
 * Hands out records from a fixed table and vets the pointers callers bring back, by address alone
 * or also by generation, so that a handle from before a change of fs_generation() fails the full
 * check.
 */
#include "file/file_rec.h"

#include <cstring>

#include "common/print.h"
#include "volume/mount.h"

file_rec g_file_recs[FILE_RECORDS];

bool file_rec_in_table(const file_rec* h) {
  // Compare addresses as integers: a foreign pointer must not be subtracted.
  auto first = reinterpret_cast<uintptr_t>(&g_file_recs[0]);
  auto p = reinterpret_cast<uintptr_t>(h);
  if (p < first || p >= first + sizeof g_file_recs) return false;
  return (p - first) % sizeof(file_rec) == 0;
}

bool check_file_handle_position(const file_rec* h, const char* source, int line) {
  if (file_rec_in_table(h)) return true;
  fs_print("INVALID HANDLE: %s,%d\n", source, line);
  return false;
}

bool check_file_handle(const file_rec* h, const char* source, int line) {
  if (file_rec_in_table(h) && h->generation == fs_generation()) return true;
  fs_print("INVALID HANDLE: %s,%d\n", source, line);
  return false;
}

file_rec* alloc_file_rec() {
  for (file_rec& r : g_file_recs) {
    if (r.mode != FILE_MODE_FREE) continue;
    r = file_rec{};
    r.generation = fs_generation();
    // The cleared record still counts as free: until the caller sets mode, the next call returns
    // the same one.
    return &r;
  }
  fs_print("none available handle\n");
  return nullptr;
}

void close_all_file_records() {
  for (file_rec& r : g_file_recs) {
    r.mode = FILE_MODE_FREE;
    r.pdp = nullptr;
  }
}
