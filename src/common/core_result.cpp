/*
 * Translates core results into interface codes and messages, and keeps one failure record per
 * thread. An entry point clears the record, lower layers add the sectors or partition involved,
 * and the answer functions add the result on the way out. Since each note sets only its own
 * fields, details gathered deeper down survive the later naming.
 */
#include "common/core_failure.h"

#include <cinttypes>
#include <cstdio>

namespace {

struct result_row {
  int result;
  int code;
  const char* message;
};

// Builds one row per list entry; the symbolic name is dropped.
#define CORE_RESULT_ROW(name, value, code, message) {value, code, message},
constexpr result_row ROWS[] = {CORE_RESULT_LIST(CORE_RESULT_ROW)};
#undef CORE_RESULT_ROW

// The first match wins; a result without a row gives null, which callers turn into -1 or "unknown
// result".
const result_row* row_of(int result) {
  for (const result_row& r : ROWS)
    if (r.result == result) return &r;
  return nullptr;
}

// Partition -1 and a sector count of 0 mean "not noted"; qv_failure_text tests exactly these.
constexpr core_failure NO_FAILURE = {CORE_OK, -1, -1, 0, 0};
thread_local core_failure t_failure = NO_FAILURE;

}  // namespace

int qv_code(int result) {
  const result_row* r = row_of(result);
  return r ? r->code : -1;
}

const char* qv_result_message(int result) {
  const result_row* r = row_of(result);
  return r ? r->message : "unknown result";
}

// Returned by value, so the caller's copy outlives the next clear.
core_failure qv_last_failure() { return t_failure; }

// Returns the full text length without the terminator, as snprintf does; a value of size or more
// means the text was cut. Sector ranges are inclusive: first 100 with count 8 prints 100..107.
int qv_failure_text(const core_failure& f, char* out, size_t size) {
  const char* message = qv_result_message(f.result);
  char where[96] = "";
  if (f.sectors > 0 && f.partition >= 0) {
    std::snprintf(where, sizeof where, ": sectors %" PRIu64 "..%" PRIu64 " of disk %d, partition %d",
                  f.first_sector, f.first_sector + f.sectors - 1, f.disk, f.partition);
  } else if (f.sectors > 0) {
    std::snprintf(where, sizeof where, ": sectors %" PRIu64 "..%" PRIu64 " of disk %d", f.first_sector,
                  f.first_sector + f.sectors - 1, f.disk);
  } else if (f.partition >= 0) {
    std::snprintf(where, sizeof where, ": disk %d, partition %d", f.disk, f.partition);
  }
  return std::snprintf(out, size, "%s%s", message, where);
}

void clear_failure() { t_failure = NO_FAILURE; }

void note_result(int result) { t_failure.result = result; }

void note_failed_sectors(uint32_t dev, uint64_t first, uint32_t count) {
  // A dev of 0x00020003 gives disk 3; the partition field is left as it was.
  t_failure.disk = static_cast<int>(dev & 0xFFFF);
  t_failure.first_sector = first;
  t_failure.sectors = count;
}

void note_failed_partition(int disk, int part) {
  t_failure.disk = disk;
  t_failure.partition = part;
}

int qv_answer(int result) {
  if (result != CORE_OK) note_result(result);
  return qv_code(result);
}

// The caller gets the code of failed, while the record keeps the more precise result.
int qv_answer_as(int result, int failed) {
  if (result == CORE_OK) return qv_code(CORE_OK);
  note_result(result);
  return qv_code(failed);
}
