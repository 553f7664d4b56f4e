// Stream buffers from the adapter's block pools, and helpers on positions.
#include <cstring>

#include "adapt/stream.h"
#include "file/file_read.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "adapt/stream_rec.h"

namespace {
constexpr uintptr_t SECTOR_MASK = SECTOR_BYTES - 1;

// Media kind 0 stays on the small block even for a recording.
bool uses_large_block(const file_rec* f) { return f->kind == KIND_RECORDING && f->media_kind != 0; }
}  // namespace

int stream_kind_of_path(const char* path) {
  // The texts are matched anywhere in the path and the extensions come first, so a path with both
  // "player" and ".jpg" is a recording.
  if (std::strstr(path, ".dav") || std::strstr(path, ".jpg") || std::strstr(path, ".idx")) {
    if (std::strstr(path, ".dav") || std::strstr(path, ".jpg")) return KIND_RECORDING;
    return std::strstr(path, "summary") ? KIND_SUMMARY : KIND_INDEX;
  }
  if (std::strstr(path, "player")) return KIND_PLAYER;
  if (std::strstr(path, "log")) return KIND_LOG;
  if (std::strstr(path, "DVRWorkDirectory")) return KIND_WORK_DIR;
  return -1;
}

void stream_take_buffer(file_rec* f) {
  bool large = uses_large_block(f);
  stream_of(f)->pool_block = pool_alloc(large ? &g_pool_large : &g_pool_small);
  // Rounds up to a sector boundary: with 512-byte sectors, a block at 0x1010 gives a buffer at
  // 0x1200. The block's own address is kept for pool_free. A null block rounds to null, which
  // callers detect by testing buffer.
  auto aligned = (reinterpret_cast<uintptr_t>(stream_of(f)->pool_block) + SECTOR_MASK) & ~SECTOR_MASK;
  stream_of(f)->buffer = reinterpret_cast<uint8_t*>(aligned);
  stream_of(f)->buf_size = large ? VIDEO_BUFFER_BYTES : OTHER_BUFFER_BYTES;
}

void stream_release_buffer(file_rec* f) {
  if (!stream_of(f)->pool_block) return;
  // The block size was chosen by buf_size at open; media_kind may have changed since.
  pool_free(stream_of(f)->buf_size == VIDEO_BUFFER_BYTES ? &g_pool_large : &g_pool_small,
            stream_of(f)->pool_block);
  stream_of(f)->pool_block = nullptr;
  stream_of(f)->buffer = nullptr;
}

bool recording_sectors(file_rec* f, uint64_t* sectors) { return file_extent(f, sectors) == CORE_OK; }

bool refresh_recording_size(file_rec* f) {
  uint64_t sectors;
  // The size only ever grows here; an unreadable or shorter extent leaves it as it was.
  if (!recording_sectors(f, &sectors) || sectors * SECTOR_BYTES <= stream_of(f)->file_size) return false;
  stream_of(f)->file_size = sectors * SECTOR_BYTES;
  return true;
}

bool window_holds(const file_rec* f, uint64_t pos) {
  // NO_WINDOW is tested first, as its value would otherwise pass for a real byte offset.
  return stream_of(f)->window != NO_WINDOW && pos >= stream_of(f)->window &&
         pos < stream_of(f)->window + stream_of(f)->buf_size;
}

bool stream_seek_file_layer(file_rec* f, uint64_t pos) {
  uint32_t tell = 0;
  // The file layer counts in sectors, so its position is widened to 64 bits before it is turned
  // into bytes.
  if (file_tell(f, &tell) == CORE_OK && uint64_t{tell} * SECTOR_BYTES == pos) return true;
  // Sector numbers are 32 bits wide; a larger one is refused rather than cut by the cast.
  return pos / SECTOR_BYTES <= 0xFFFFFFFF &&
         file_seek(f, static_cast<uint32_t>(pos / SECTOR_BYTES)) == CORE_OK;
}
