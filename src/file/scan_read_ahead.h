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
// next stops from clus on (at most `window`, none more than 1 MiB beyond
// clus's, so that a read ahead of need costs no jump back) are read and kept.
void read_ahead_stops(pdp_t* pdp, int mode, uint32_t channel, uint32_t clus, uint32_t to, size_t window);

// Reads ahead the directory sectors of the clusters (ascending) in the same
// way.
void read_ahead_items(pdp_t* pdp, const uint32_t* clusters, size_t count);
