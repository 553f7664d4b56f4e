/*
 * Puts the file-system core into a repeatable, silent state for one input and drives its path
 * interface the way a reader would. quiet_core installs the clock and the print sink for as long
 * as it lives, so it has to exist before the core is used. The helpers open, read, seek and close
 * within one call and leave no handle open on return.
 */
#include "core_session.h"

#include <cstdio>
#include <cstdlib>

#include "adapt/find_result_layout.h"
#include "common/print.h"
#include "qv.h"
#include "volume/fstime.h"

namespace {
// 2012-03-16 12:00:00, half a day after the newest recordings of the test images, so results do
// not depend on the real date.
uint32_t fixed_clock() { return pack_time(12, 3, 16, 12, 0, 0); }

constexpr size_t CHUNK = 64 * 1024;
// Shared by read_stream and read_summary, which need only the byte counts; no single read may ask
// for more than CHUNK bytes.
uint8_t g_chunk[CHUNK];
}  // namespace

quiet_core::quiet_core() {
  fs_set_print_sink([](const char*, void*) {}, nullptr);
  set_fs_clock(fixed_clock);
}

// Clears both hooks for the whole process, so two quiet_core objects must not overlap.
quiet_core::~quiet_core() {
  set_fs_clock(nullptr);
  fs_set_print_sink(nullptr, nullptr);
}

std::vector<std::string> list_names(const std::string& pattern, size_t keep, size_t limit) {
  std::vector<std::string> names;
  uint8_t record[find_result_layout::RECORD_SIZE];
  const intptr_t h = qv_findfirst(pattern.c_str(), record);
  if (h == -1) return names;
  size_t count = 0;
  do {
    if (names.size() < keep) names.push_back(find_result_decode(record).name);
    // Exactly limit entries pass: with limit 2 the third entry aborts. The count goes on after
    // keep names are stored, so an endless listing is caught even with keep 0.
    if (++count > limit) {
      std::fprintf(stderr, "listing of %s runs past %zu entries\n", pattern.c_str(), limit);
      std::abort();
    }
  } while (qv_findnext(h, record) == 0);
  qv_findclose(h);
  return names;
}

uint64_t read_stream(const std::string& path, const char* mode, uint64_t budget) {
  file_rec* f = qv_fopen(path.c_str(), mode);
  if (f == nullptr) return 0;
  uint64_t total = 0;
  // The budget is checked between chunks, not within one: a budget of 300 still asks for a full 64
  // KiB. A short chunk ends the loop.
  while (total < budget) {
    const size_t n = qv_fread(g_chunk, 1, CHUNK, f);
    total += n;
    if (n < CHUNK) break;
  }
  // Seeks from each origin, then one more read at the new position.
  qv_fseek(f, 0, 2);
  qv_fseek(f, -4096, 1);
  // Asks for 8192 bytes from 4096 before the end, so that the read runs into the end of the
  // stream.
  total += qv_fread(g_chunk, 1, 8192, f);
  qv_fseek(f, 513, 0);
  total += qv_fread(g_chunk, 512, 3, f) * 512;
  qv_fclose(f);
  return total;
}

uint64_t read_summary(const std::string& path) {
  const size_t at = path.find("[@");
  // The hex digits after "[@" are parsed up to the first other character, so "[@1f]" gives 31; a
  // path without the mark uses 0.
  const unsigned long cluster = at == std::string::npos ? 0
                                                        : std::strtoul(path.c_str() + at + 2, nullptr, 16);
  file_rec* f = qv_fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  uint64_t total = 0;
  if (qv_fseek(f, static_cast<long>(cluster), 0) == 0) {
    total = qv_fread(g_chunk, 1, CHUNK, f);
    qv_fseek(f, static_cast<long>(cluster), 0);
    total += qv_fread(g_chunk, 3, 100, f) * 3;
  }
  qv_fclose(f);
  return total;
}
