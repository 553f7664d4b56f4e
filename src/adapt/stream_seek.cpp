// qv_fseek: byte positions of every stream; a summary stream seeks to a
// recording by its first cluster and loads the recording's summary block.
#include "adapt/adapt_result.h"
#include "adapt/stream.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "file/file_read.h"
#include "adapt/stream_rec.h"
#include "common/core_failure.h"

namespace {

// The summary block is the last buffer's worth of the header (all of a
// shorter header). The result is the new position, or -1.
int seek_summary(file_rec* f, long cluster) {
  // file_goto_clus takes 32 bits, so a larger, zero or negative number is refused before the
  // record changes.
  if (cluster <= 0 || cluster > 0xFFFFFFFF) return ADAPT_FAILED;
  uint8_t mode = f->mode;
  f->mode = FILE_MODE_READ;  // the file layer opens by cluster for reading only
  int r = file_goto_clus(f, static_cast<int>(f->pdp->dev), static_cast<int>(f->pdp->part),
                         static_cast<uint32_t>(cluster));
  // Put back before the result is tested, so a failed open also leaves the caller's mode in place.
  f->mode = mode;
  if (r != CORE_OK || f->dir_item.head_length == 0) return ADAPT_FAILED;
  pdp_t* pdp = f->pdp;
  uint64_t header = uint64_t{f->dir_item.head_length} * SECTOR_BYTES;
  // With 512-byte sectors, a 20-sector header and a 4096-byte buffer, block is 4096 and starts 12
  // sectors into the header; a 4-sector header is loaded whole.
  uint64_t block = header < stream_of(f)->buf_size ? header : stream_of(f)->buf_size;
  stream_of(f)->pos = 0;
  f->data_start = header;
  stream_of(f)->area_sector = pdp->start_sector + pdp->data_off +
                              uint64_t{f->cur_cluster} * pdp->sec_pre_clus + (header - block) / SECTOR_BYTES;
  // The read overwrites the buffer, so the window stays empty until it succeeds; a failure then
  // leaves no stale bytes that pass as loaded.
  stream_of(f)->window = NO_WINDOW;
  if (read_sectors(pdp->dev, static_cast<uint16_t>(block / SECTOR_BYTES), stream_of(f)->area_sector,
                   stream_of(f)->buffer) != CORE_OK) {
    return ADAPT_FAILED;
  }
  stream_of(f)->window = 0;
  // From here position and size count from the start of the block, not of the recording.
  stream_of(f)->file_size = block;
  return 0;
}

int seek_stream(file_rec* f, long offset, int whence) {
  // For a summary, offset is a cluster number and whence is ignored.
  if (f->kind == KIND_SUMMARY) return seek_summary(f, offset);
  bool recording = f->kind == KIND_RECORDING;
  int64_t base;
  switch (whence) {
    // Recording positions include the header, so offset 0 from the start lands on data_start, the
    // lowest position accepted below.
    case 0: base = recording ? static_cast<int64_t>(f->data_start) : 0; break;
    case 1: base = static_cast<int64_t>(stream_of(f)->pos); break;
    case 2: {
      uint64_t sectors;
      // The end is taken from the sectors the recording has now; if they can't be had, the last
      // known size serves.
      if (recording && f->cur_cluster != 0 && recording_sectors(f, &sectors)) {
        stream_of(f)->file_size = sectors * SECTOR_BYTES;
      }
      base = static_cast<int64_t>(stream_of(f)->file_size);
      break;
    }
    default: return ADAPT_FAILED;
  }
  int64_t target = base + offset;
  if (target < 0) return ADAPT_FAILED;
  auto t = static_cast<uint64_t>(target);
  // Player and log streams skip the range check and only take the new position, as does a seek to
  // the current one.
  if (f->kind != KIND_PLAYER && f->kind != KIND_LOG && t != stream_of(f)->pos) {
    uint64_t low = recording ? f->data_start : 0;
    if (t < low || t > stream_of(f)->file_size) return ADAPT_FAILED;
    // A target inside the window keeps the buffer, unsaved bytes included. Otherwise those bytes
    // are flushed before the window is dropped, and pos is set only after both steps succeed.
    if (stream_of(f)->buffer && !window_holds(f, t)) {
      if (stream_flush(f) != ADAPT_OK) return ADAPT_FAILED;
      // The file layer moves by whole sectors; pos keeps the remainder. With 512-byte sectors,
      // byte 1300 seeks to sector 2 and leaves 276 bytes to skip.
      if (f->cur_cluster != 0 && file_seek(f, static_cast<uint32_t>(t / SECTOR_BYTES)) != CORE_OK)
        return ADAPT_FAILED;
      stream_of(f)->window = NO_WINDOW;
    }
  }
  stream_of(f)->pos = t;
  return ADAPT_OK;
}

}  // namespace

int qv_fseek(file_rec* f, long offset, int whence) {
  clear_failure();
  if (!check_file_handle(f, SRC_ADAPT, __LINE__)) return ADAPT_FAILED;
  fs_lock();
  // Mode and partition are tested under the lock, so they are judged in the same locked stretch
  // that uses them.
  int r = f->mode != FILE_MODE_FREE && f->pdp ? seek_stream(f, offset, whence) : ADAPT_FAILED;
  fs_unlock();
  return r;
}
