// The small valid partitions the volume targets start from: one partition
// of 64 clusters of 8 sectors on disk 0, with recordings on four channels
// over two days, in a few states (closed, left open, wrapped with a
// collision list).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "adapt_disk.h"

enum class base_variant { closed, left_open, wrapped };

// A disk of the given variant with its data sectors filled. With areas the
// partition is large enough (sparse) for a player area and a log area.
std::unique_ptr<adapt_disk> make_base_image(base_variant variant, bool areas = false);

// The sectors an input replaces, in input order: partition table, header,
// collision sector, index area, both directory copies, the first user-data
// sectors and the signature sector.
std::vector<uint64_t> volume_overlay_sectors(const pdp_t& header);

// The overlay sectors of a disk as one input (the seed of that image).
std::vector<uint8_t> overlay_bytes(sparse_disk& disk, const std::vector<uint64_t>& sectors);

// Lays input over the sectors, 512 bytes each; a short input leaves the
// rest as it was.
void apply_overlay(sparse_disk& disk, const std::vector<uint64_t>& sectors, const uint8_t* data, size_t size);

// Writes the header and returns the disk as it would be saved.
sparse_disk finished_disk(adapt_disk& image);
