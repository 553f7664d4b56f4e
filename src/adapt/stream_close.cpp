// qv_fflush and qv_fclose: the dirty buffer, the player directory entry,
// the index terminator and the summary block.
#include <cstring>

#include "adapt/adapt_result.h"
#include "adapt/player_dir_layout.h"
#include "adapt/stream.h"
#include "common/le.h"
#include "common/core_failure.h"
#include "common/print.h"
#include "core_result.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "file/file_read.h"
#include "file/file_write.h"
#include "adapt/stream_rec.h"

namespace pd = player_dir_layout;

namespace {

// The player directory entry whose data starts at the stream's sector gets
// the stream's size; the directory sector is written now.
void close_player(file_rec* f) {
  pdp_t* pdp = f->pdp;
  uint64_t area = pdp->start_sector + pdp->player_off;
  buffer_head* bh = read_block(pdp->dev, area);
  if (!bh) return;
  uint64_t offset = (stream_of(f)->area_sector - area) * SECTOR_BYTES;
  for (int i = 0; i < pd::SLOTS; ++i) {
    int entry = pd::ENTRIES + i * pd::ENTRY_BYTES;
    if (get_u32(bh->data, entry + pd::E_OFFSET) == offset && bh->data[entry + pd::E_NAME] != 0) {
      put_u32(bh->data, entry + pd::E_SIZE, static_cast<uint32_t>(stream_of(f)->file_size));
      bh->dirt = 1;
      break;
    }
  }
  write_block(bh);
  release_block(bh);
}

void close_summary(file_rec* f) {
  if (stream_of(f)->pos < stream_of(f)->buf_size) stream_of(f)->buffer[stream_of(f)->pos] = 0;
  write_sectors(f->pdp->dev, 2, stream_of(f)->area_sector, stream_of(f)->buffer);
}

void finish_stream(file_rec* f) {
  if (f->mode == FILE_MODE_WRITE) {
    if (f->kind == KIND_PLAYER) close_player(f);
    if (f->kind == KIND_INDEX && stream_of(f)->file_size > 0) {
      static const uint8_t nul = 0;
      stream_of(f)->pos = stream_of(f)->file_size;
      stream_write(f, &nul, 1);
    }
    if (f->kind == KIND_SUMMARY && stream_of(f)->area_sector != 0 && stream_of(f)->buffer) close_summary(f);
  }
  stream_flush(f);
  stream_release_buffer(f);
}

}  // namespace

int stream_flush(file_rec* f) {
  if (f->mode != FILE_MODE_WRITE || !stream_of(f)->buf_dirty || stream_of(f)->window == NO_WINDOW ||
      !stream_of(f)->buffer)
    return ADAPT_OK;
  if (f->kind != KIND_RECORDING) return ADAPT_OK;  // only recordings write through the buffer
  stream_of(f)->buf_dirty = 0;
  uint32_t sectors = stream_of(f)->buf_size / SECTOR_BYTES;
  if (stream_of(f)->file_size < stream_of(f)->window + stream_of(f)->buf_size) {
    uint64_t used = stream_of(f)->file_size - stream_of(f)->window;
    sectors = static_cast<uint32_t>((used + SECTOR_BYTES - 1) / SECTOR_BYTES);
    sectors += sectors % 2;  // whole KiB, the unit of a recording's length
    std::memset(stream_of(f)->buffer + used, 0xFF, sectors * SECTOR_BYTES - used);
  }
  bool ok = stream_seek_file_layer(f, stream_of(f)->window) &&
            file_write(f, stream_of(f)->buffer, sectors) == CORE_OK;
  stream_of(f)->window = NO_WINDOW;
  return ok ? ADAPT_OK : ADAPT_FAILED;
}

int qv_fflush(file_rec* f) {
  clear_failure();
  if (!check_file_handle(f, SRC_ADAPT, __LINE__)) return ADAPT_FAILED;
  fs_lock();
  int r = f->mode != FILE_MODE_FREE ? stream_flush(f) : ADAPT_FAILED;
  fs_unlock();
  return r;
}

int qv_fclose(file_rec* f) {
  clear_failure();
  if (!check_file_handle_position(f, SRC_ADAPT, __LINE__)) return ADAPT_OK;
  fs_lock();
  // A stale handle's record belongs to nobody now; only the file layer's
  // close (which refuses a free record) runs on it.
  if (f->generation == fs_generation() && f->mode != FILE_MODE_FREE && f->pdp) finish_stream(f);
  int r = file_close(f) == CORE_OK ? ADAPT_OK : ADAPT_FAILED;
  fs_unlock();
  return r;
}
