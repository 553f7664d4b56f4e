/*
 * Finds a record's part by its index in g_file_recs, so f must point into that table.
 */
#include "adapt/stream_rec.h"

#include "file/file_rec.h"

namespace {
stream_rec g_stream_recs[FILE_RECORDS];
}

stream_rec* stream_of(file_rec* f) { return &g_stream_recs[f - g_file_recs]; }

const stream_rec* stream_of(const file_rec* f) { return &g_stream_recs[f - g_file_recs]; }

file_rec* alloc_stream_rec() {
  file_rec* f = alloc_file_rec();
  if (f) *stream_of(f) = stream_rec{};
  return f;
}
