// qv_fread: direct and buffered transfers of recordings, index and summary
// streams; player files, the log area and the work-directory record.
#include <cstring>

#include "adapt/log_area.h"
#include "adapt/stream.h"
#include "adapt/work_dir.h"
#include "common/core_failure.h"
#include "common/print.h"
#include "qv.h"
#include "qv_host.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "file/file_read.h"
#include "adapt/stream_rec.h"

namespace {

// A file-layer read that failed names its result for qv_last_failure.
bool read_ok(int rc) {
  if (rc != CORE_OK) note_result(rc);
  return rc == CORE_OK;
}

uint64_t remaining(const file_rec* f) {
  return stream_of(f)->pos < stream_of(f)->file_size ? stream_of(f)->file_size - stream_of(f)->pos : 0;
}

size_t read_work_dir(file_rec* f, uint8_t* out, size_t n) {
  uint8_t record[WORK_DIR_BYTES];
  work_dir_build(f->pdp, record);
  // Never more than the caller asked for; beyond the record, zeros.
  size_t copy = n < WORK_DIR_BYTES ? n : WORK_DIR_BYTES;
  std::memcpy(out, record, copy);
  if (n > copy) std::memset(out + copy, 0, n - copy);
  return n;
}

// Player file: whole sectors through the stream buffer, so that only the
// bytes asked for reach the caller's buffer.
size_t read_player(file_rec* f, uint8_t* out, size_t n) {
  uint64_t want = n < remaining(f) ? n : remaining(f);
  size_t done = 0;
  while (done < want) {
    uint64_t sector = stream_of(f)->pos / SECTOR_BYTES;
    uint32_t skip = static_cast<uint32_t>(stream_of(f)->pos % SECTOR_BYTES);
    uint64_t bytes = skip + (want - done);
    uint32_t sectors = static_cast<uint32_t>(bytes > stream_of(f)->buf_size
                                                 ? stream_of(f)->buf_size / SECTOR_BYTES
                                                 : (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES);
    if (read_sectors(f->pdp->dev, static_cast<uint16_t>(sectors), stream_of(f)->area_sector + sector,
                     stream_of(f)->buffer) != CORE_OK) {
      break;
    }
    size_t chunk = sectors * SECTOR_BYTES - skip;
    if (chunk > want - done) chunk = static_cast<size_t>(want - done);
    std::memcpy(out + done, stream_of(f)->buffer + skip, chunk);
    done += chunk;
    stream_of(f)->pos += chunk;
  }
  return done;
}

// Log area: byte by byte through the cache, at most to the end of the area.
size_t read_log(file_rec* f, uint8_t* out, size_t n) {
  return walk_log_area(f, n, [&](buffer_head* bh, uint32_t offset, size_t done, size_t chunk) {
    std::memcpy(out + done, bh->data + offset, chunk);
    return true;
  });
}

size_t read_direct(file_rec* f, uint8_t* out, uint64_t n) {
  if (n > remaining(f)) n = remaining(f);
  if (n == 0 || !stream_seek_file_layer(f, stream_of(f)->pos)) return 0;
  uint64_t sectors = n / SECTOR_BYTES;
  for (uint64_t done = 0; done < sectors;) {
    uint32_t chunk = static_cast<uint32_t>(sectors - done < 0x10000 ? sectors - done : 0x10000);
    if (!read_ok(file_read(f, out + done * SECTOR_BYTES, chunk))) return 0;
    done += chunk;
  }
  stream_of(f)->pos += n;
  stream_of(f)->window = NO_WINDOW;
  return static_cast<size_t>(n);
}

bool refill(file_rec* f) {
  stream_of(f)->window = NO_WINDOW;
  if (!stream_seek_file_layer(f, stream_of(f)->pos / SECTOR_BYTES * SECTOR_BYTES)) return false;
  uint32_t tell = 0;
  file_tell(f, &tell);
  // Item numbers out of step along a damaged chain leave the file layer
  // somewhere else: a window without pos in it is a read failure.
  const uint64_t window = uint64_t{tell} * SECTOR_BYTES;
  if (stream_of(f)->pos < window || stream_of(f)->pos - window >= stream_of(f)->buf_size) return false;
  if (!read_ok(file_read(f, stream_of(f)->buffer, stream_of(f)->buf_size / SECTOR_BYTES))) return false;
  stream_of(f)->window = window;
  return true;
}

size_t read_buffered(file_rec* f, uint8_t* out, uint64_t n, bool forced) {
  if ((forced || stream_of(f)->window == NO_WINDOW || stream_of(f)->pos < stream_of(f)->window ||
       stream_of(f)->pos > stream_of(f)->window + stream_of(f)->buf_size) &&
      !refill(f)) {
    return 0;
  }
  size_t done = 0;
  for (;;) {
    uint64_t end = stream_of(f)->window + stream_of(f)->buf_size;
    uint64_t tail = end > stream_of(f)->file_size ? end - stream_of(f)->file_size : 0;
    uint64_t offset = stream_of(f)->pos - stream_of(f)->window;
    uint64_t avail = stream_of(f)->buf_size > offset + tail ? stream_of(f)->buf_size - offset - tail : 0;
    if (n <= avail) {
      std::memcpy(out + done, stream_of(f)->buffer + offset, static_cast<size_t>(n));
      stream_of(f)->pos += n;
      return done + static_cast<size_t>(n);
    }
    std::memcpy(out + done, stream_of(f)->buffer + offset, static_cast<size_t>(avail));
    done += static_cast<size_t>(avail);
    n -= avail;
    stream_of(f)->pos += avail;                       // counted before the next read, which may fail
    if (end >= stream_of(f)->file_size) return done;  // the stream ends in this window
    // Sequential: the file layer stands at the end of the window.
    if (!read_ok(file_read(f, stream_of(f)->buffer, stream_of(f)->buf_size / SECTOR_BYTES))) {
      stream_of(f)->window = NO_WINDOW;
      return done;
    }
    stream_of(f)->window = end;
    stream_of(f)->pos = end;
  }
}

// Summary: the block that the last seek loaded into the buffer.
size_t read_summary(file_rec* f, uint8_t* out, uint64_t n) {
  if (stream_of(f)->window == NO_WINDOW) return 0;
  if (n > remaining(f)) n = remaining(f);
  std::memcpy(out, stream_of(f)->buffer + stream_of(f)->pos, static_cast<size_t>(n));
  stream_of(f)->pos += n;
  return static_cast<size_t>(n);
}

size_t read_stream(file_rec* f, uint8_t* out, uint64_t n) {
  if (!stream_of(f)->buffer) return 0;
  if (f->kind == KIND_SUMMARY) return read_summary(f, out, n);
  bool forced = false;
  if (f->kind == KIND_RECORDING && f->mode == FILE_MODE_READ &&
      stream_of(f)->file_size <= stream_of(f)->pos + n) {
    forced = refresh_recording_size(f);
  }
  if (stream_of(f)->pos >= stream_of(f)->file_size) return 0;
  if (n > stream_of(f)->buf_size / 2 && stream_of(f)->pos % SECTOR_BYTES == 0 && n % SECTOR_BYTES == 0) {
    return read_direct(f, out, n);
  }
  return read_buffered(f, out, n, forced);
}

}  // namespace

size_t qv_fread(void* buffer, size_t size, size_t count, file_rec* f) {
  clear_failure();
  if (!check_file_handle(f, SRC_ADAPT, __LINE__)) return 0;
  if (!buffer || size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  size_t n = size * count;
  auto* out = static_cast<uint8_t*>(buffer);
  fs_lock();
  size_t bytes = 0;
  if (f->mode != FILE_MODE_FREE && f->pdp) {
    switch (f->kind) {
      case KIND_WORK_DIR: bytes = read_work_dir(f, out, n); break;
      case KIND_PLAYER: bytes = read_player(f, out, n); break;
      case KIND_LOG: bytes = read_log(f, out, n); break;
      case KIND_RECORDING:
      case KIND_INDEX:
      case KIND_SUMMARY: bytes = read_stream(f, out, n); break;
      default: break;
    }
  }
  fs_unlock();
  return bytes / size;
}

uint64_t qv_stream_bytes_left(const file_rec* f) {
  // The work-directory record reads the same 300 bytes however often it is read.
  return f->kind == KIND_WORK_DIR ? WORK_DIR_BYTES : remaining(f);
}
