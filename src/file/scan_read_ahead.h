// Read-ahead of the directory items a forward listing scan is about to
// read: one item per file start, each in its own sector on a disk of
// interleaved channels, read in a few ascending requests instead of one
// request per sector.
#pragma once
#include <cstddef>
#include <cstdint>

struct pdp_t;

// The scan (mode, channel) stopped at clus and goes on up to `to`: when the
// directory sector of clus is neither kept nor cached, the sectors of the
// next `window` stops from clus on are read and kept. The last stop looked
// at: the scan's stops up to it need no further call.
uint32_t read_ahead_stops(pdp_t* pdp, int mode, uint32_t channel, uint32_t clus, uint32_t to, size_t window);
