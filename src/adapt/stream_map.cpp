// qv_fmap: where a recording stream's next bytes lie on the disk, so that a
// host can move them without passing them through the core.
#include "adapt/stream.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "file/file_read.h"
#include "adapt/stream_rec.h"
#include "common/core_failure.h"

namespace {

size_t map_recording(file_rec* f, uint64_t n, qv_run* runs, int max_runs, int* used) {
  if (!stream_of(f)->buffer || f->kind != KIND_RECORDING || f->mode != FILE_MODE_READ) return 0;
  if (stream_of(f)->file_size <= stream_of(f)->pos + n) refresh_recording_size(f);
  if (stream_of(f)->pos >= stream_of(f)->file_size || stream_of(f)->pos % SECTOR_BYTES != 0) return 0;
  if (n > stream_of(f)->file_size - stream_of(f)->pos) n = stream_of(f)->file_size - stream_of(f)->pos;
  uint64_t sectors = n / SECTOR_BYTES;
  // Each cluster the range touches may start a run of its own.
  const uint64_t spc = f->pdp->sec_pre_clus;
  if (max_runs < 3 || spc == 0) return 0;
  const uint64_t fits = static_cast<uint64_t>(max_runs - 2) * spc;
  if (sectors > fits) sectors = fits;
  if (sectors > UINT32_MAX) sectors = UINT32_MAX;
  if (sectors == 0 || !stream_seek_file_layer(f, stream_of(f)->pos)) return 0;
  if (file_map(f, static_cast<uint32_t>(sectors), runs, max_runs, used) != CORE_OK) return 0;
  stream_of(f)->pos += sectors * SECTOR_BYTES;
  stream_of(f)->window = NO_WINDOW;
  return static_cast<size_t>(sectors * SECTOR_BYTES);
}

}  // namespace

size_t qv_fmap(file_rec* f, size_t n, qv_run* runs, int max_runs, int* used) {
  clear_failure();
  if (!check_file_handle(f, SRC_ADAPT, __LINE__)) return 0;
  *used = 0;
  if (!runs || max_runs <= 0) return 0;
  fs_lock();
  const size_t bytes = f->mode != FILE_MODE_FREE && f->pdp ? map_recording(f, n, runs, max_runs, used) : 0;
  fs_unlock();
  return bytes;
}
