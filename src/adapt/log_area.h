// The log area as a byte stream: walks the sectors from the stream position
// through the cache, at most n bytes and never past the area's end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "file/file_rec.h"
#include "volume/cache.h"
#include "volume/pdp.h"
#include "adapt/stream_rec.h"

// step(sector data, offset in the sector, bytes done so far, chunk) moves one
// chunk and returns false to stop; the position advances by each chunk moved.
template <typename Step>
size_t walk_log_area(file_rec* f, size_t n, Step step) {
  pdp_t* pdp = f->pdp;
  uint64_t base = pdp->start_sector + pdp->log_off;
  size_t done = 0;
  while (done < n && stream_of(f)->pos < stream_of(f)->file_size) {
    buffer_head* bh = read_block(pdp->dev, base + stream_of(f)->pos / SECTOR_BYTES);
    if (!bh) break;
    uint32_t offset = static_cast<uint32_t>(stream_of(f)->pos % SECTOR_BYTES);
    uint64_t chunk = SECTOR_BYTES - offset;
    if (chunk > n - done) chunk = n - done;
    if (chunk > stream_of(f)->file_size - stream_of(f)->pos)
      chunk = stream_of(f)->file_size - stream_of(f)->pos;
    bool moved = step(bh, offset, done, static_cast<size_t>(chunk));
    release_block(bh);
    if (!moved) break;
    done += static_cast<size_t>(chunk);
    stream_of(f)->pos += chunk;
  }
  return done;
}
