// qv_fwrite: recordings through the file layer's writer, index headers and
// player files sector by sector, the log area through the cache, and the
// work-directory record.
#include <cstring>

#include "adapt/log_area.h"
#include "adapt/stream.h"
#include "adapt/work_dir.h"
#include "common/core_failure.h"
#include "common/print.h"
#include "qv.h"
#include "volume/cache.h"
#include "volume/mount.h"
#include "volume/pdp.h"
#include "file/file_read.h"
#include "file/file_write.h"
#include "adapt/stream_rec.h"

namespace {

constexpr uint32_t MIN_FREE_CLUSTERS = 3;

// The first write of a new recording: this partition takes the recording,
// and the header region is reserved (zeros), so that data starts after it.
bool start_recording(file_rec* f) {
  pdp_t* pdp = f->pdp;
  if (pdp->type >= 0 && pdp->type < PARTITION_TYPES) g_work_driver[pdp->type] = pdp;
  // The status is cleared by the writer's first new cluster, which also
  // saves the header, so a crash from here on is repaired at mount.
  std::memset(stream_of(f)->buffer, 0, stream_of(f)->buf_size);
  for (uint64_t done = 0; done < f->data_start; done += stream_of(f)->buf_size) {
    if (file_write(f, stream_of(f)->buffer, stream_of(f)->buf_size / SECTOR_BYTES) != CORE_OK) return false;
  }
  stream_of(f)->pos = stream_of(f)->file_size = f->data_start;
  stream_of(f)->window = NO_WINDOW;
  return true;
}

// Makes the buffer hold the window at pos, reading back what the file
// already has there.
bool load_window(file_rec* f, uint64_t pos) {
  uint64_t window = pos / SECTOR_BYTES * SECTOR_BYTES;
  uint64_t sectors;
  recording_sectors(f, &sectors);
  uint64_t extent = sectors * SECTOR_BYTES;
  std::memset(stream_of(f)->buffer, 0xFF, stream_of(f)->buf_size);
  if (window < extent) {
    uint64_t back = (extent - window) / SECTOR_BYTES;
    uint32_t count = static_cast<uint32_t>(
        back < stream_of(f)->buf_size / SECTOR_BYTES ? back : stream_of(f)->buf_size / SECTOR_BYTES);
    if (!stream_seek_file_layer(f, window) || file_read(f, stream_of(f)->buffer, count) != CORE_OK)
      return false;
  }
  if (!stream_seek_file_layer(f, window)) return false;
  stream_of(f)->window = window;
  stream_of(f)->buf_dirty = 0;
  return true;
}

size_t write_recording(file_rec* f, const uint8_t* src, size_t n) {
  pdp_t* pdp = f->pdp;
  if (pdp->total_clus < pdp->current_cluster || pdp->total_clus - pdp->current_cluster < MIN_FREE_CLUSTERS) {
    fs_print("qv_fwrite:%d, %d disk over!\n", pdp->dev, pdp->part);
    return 0;
  }
  if (!stream_of(f)->buffer || f->mode != FILE_MODE_WRITE) return 0;
  if (f->first_cluster == 0 && stream_of(f)->file_size == 0 && !start_recording(f)) return 0;
  size_t done = 0;
  while (done < n) {
    size_t rest = n - done;
    if (stream_of(f)->pos % SECTOR_BYTES == 0 && rest % SECTOR_BYTES == 0 &&
        rest > stream_of(f)->buf_size / 2) {
      if (stream_flush(f) != ADAPT_OK) break;
      stream_of(f)->window = NO_WINDOW;
      if (!stream_seek_file_layer(f, stream_of(f)->pos) ||
          file_write(f, src + done, static_cast<uint32_t>(rest / SECTOR_BYTES)) != CORE_OK) {
        break;
      }
      stream_of(f)->pos += rest;
      done = n;
    } else {
      if (!window_holds(f, stream_of(f)->pos) &&
          (stream_flush(f) != ADAPT_OK || !load_window(f, stream_of(f)->pos)))
        break;
      uint64_t room = stream_of(f)->window + stream_of(f)->buf_size - stream_of(f)->pos;
      size_t chunk = rest < room ? rest : static_cast<size_t>(room);
      std::memcpy(stream_of(f)->buffer + (stream_of(f)->pos - stream_of(f)->window), src + done, chunk);
      stream_of(f)->buf_dirty = 1;
      stream_of(f)->pos += chunk;
      if (stream_of(f)->pos > stream_of(f)->file_size) stream_of(f)->file_size = stream_of(f)->pos;
      if (stream_of(f)->pos == stream_of(f)->window + stream_of(f)->buf_size && stream_flush(f) != ADAPT_OK)
        break;
      done += chunk;
    }
    if (stream_of(f)->pos > stream_of(f)->file_size) stream_of(f)->file_size = stream_of(f)->pos;
  }
  return done;
}

// Read-modify-write of n bytes at byte pos of a run of sectors that starts
// at first and holds limit sectors, through the stream buffer.
size_t write_sectors_at(file_rec* f, uint64_t first, uint64_t limit, const uint8_t* src, size_t n) {
  uint64_t limit_bytes = limit * SECTOR_BYTES;
  if (stream_of(f)->pos >= limit_bytes) return 0;
  if (n > limit_bytes - stream_of(f)->pos) n = static_cast<size_t>(limit_bytes - stream_of(f)->pos);
  uint32_t dev = f->pdp->dev;
  size_t done = 0;
  while (done < n) {
    uint64_t sector = stream_of(f)->pos / SECTOR_BYTES;
    uint32_t skip = static_cast<uint32_t>(stream_of(f)->pos % SECTOR_BYTES);
    uint64_t bytes = skip + (n - done);
    uint32_t count = static_cast<uint32_t>(bytes > stream_of(f)->buf_size
                                               ? stream_of(f)->buf_size / SECTOR_BYTES
                                               : (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES);
    size_t chunk = count * SECTOR_BYTES - skip;
    if (chunk > n - done) chunk = n - done;
    // Sectors only partly covered keep their other bytes.
    bool partial = skip != 0 || chunk % SECTOR_BYTES != 0;
    if (partial &&
        read_sectors(dev, static_cast<uint16_t>(count), first + sector, stream_of(f)->buffer) != CORE_OK)
      break;
    std::memcpy(stream_of(f)->buffer + skip, src + done, chunk);
    if (write_sectors(dev, static_cast<uint16_t>(count), first + sector, stream_of(f)->buffer) != CORE_OK)
      break;
    done += chunk;
    stream_of(f)->pos += chunk;
    if (stream_of(f)->pos > stream_of(f)->file_size) stream_of(f)->file_size = stream_of(f)->pos;
  }
  return done;
}

size_t write_index(file_rec* f, const uint8_t* src, size_t n) {
  if (f->mode != FILE_MODE_WRITE || stream_of(f)->pos + n > WRITE_DATA_START) return 0;
  pdp_t* pdp = f->pdp;
  uint64_t first = pdp->start_sector + pdp->data_off + uint64_t{f->first_cluster} * pdp->sec_pre_clus;
  uint64_t limit = WRITE_DATA_START / SECTOR_BYTES;
  if (limit > pdp->sec_pre_clus) limit = pdp->sec_pre_clus;  // the header lies in the first cluster
  return write_sectors_at(f, first, limit, src, n);
}

size_t write_player(file_rec* f, const uint8_t* src, size_t n) {
  if (f->mode != FILE_MODE_WRITE) return 0;
  pdp_t* pdp = f->pdp;
  uint64_t area_end = pdp->start_sector + pdp->player_off + pdp->player_size;
  return write_sectors_at(f, stream_of(f)->area_sector, area_end - stream_of(f)->area_sector, src, n);
}

// Log area: through the cache, each touched sector written at once.
size_t write_log(file_rec* f, const uint8_t* src, size_t n) {
  return walk_log_area(f, n, [&](buffer_head* bh, uint32_t offset, size_t done, size_t chunk) {
    std::memcpy(bh->data + offset, src + done, chunk);
    bh->dirt = 1;
    return write_block(bh) == CORE_OK;
  });
}

// Summary: kept in the buffer; the close writes it to the summary block.
size_t write_summary(file_rec* f, const uint8_t* src, size_t n) {
  if (!stream_of(f)->buffer || stream_of(f)->pos >= stream_of(f)->buf_size) return 0;
  if (n > stream_of(f)->buf_size - stream_of(f)->pos)
    n = static_cast<size_t>(stream_of(f)->buf_size - stream_of(f)->pos);
  std::memcpy(stream_of(f)->buffer + stream_of(f)->pos, src, n);
  stream_of(f)->pos += n;
  if (stream_of(f)->pos > stream_of(f)->file_size) stream_of(f)->file_size = stream_of(f)->pos;
  return n;
}

}  // namespace

size_t stream_write(file_rec* f, const uint8_t* src, size_t n) {
  switch (f->kind) {
    case KIND_RECORDING: return write_recording(f, src, n);
    case KIND_INDEX: return write_index(f, src, n);
    case KIND_SUMMARY: return write_summary(f, src, n);
    case KIND_PLAYER: return write_player(f, src, n);
    case KIND_LOG: return write_log(f, src, n);
    case KIND_WORK_DIR: return n >= WORK_DIR_BYTES && work_dir_apply(f->pdp, src) == 0 ? n : 0;
    default: return 0;
  }
}

size_t qv_fwrite(const void* buffer, size_t size, size_t count, file_rec* f) {
  clear_failure();
  if (!file_rec_in_table(f) || f->generation != fs_generation() || f->mode == FILE_MODE_FREE || !f->pdp) {
    return 0;
  }
  if (!buffer || size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  fs_lock();
  size_t bytes = stream_write(f, static_cast<const uint8_t*>(buffer), size * count);
  fs_unlock();
  return bytes / size;
}
