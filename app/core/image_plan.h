// The order an imaging run reads a disk in, so that the evidence is saved
// first: pass 1 the partition table and every partition's system areas
// (header, directory copies, index area), pass 2 the recordings asked for
// first, in disk order, pass 3 every other recording, newest first, pass 4
// the rest of the disk in disk order. No byte is in two passes.
#pragma once
#include <cstdint>
#include <vector>

#include "core/recording_entry.h"
#include "core/rescue_map.h"

constexpr int IMAGE_PASSES = 4;

struct image_plan {
  std::vector<byte_run> passes[IMAGE_PASSES];  // byte ranges of the disk, in reading order
};

// The plan for disk (0-based) of disk_bytes, its partitions mounted: first
// are the recordings of pass 2, all every recording of the disk (pass 3
// takes them newest first).
image_plan plan_disk_image(int disk, uint64_t disk_bytes, const std::vector<recording_entry>& first,
                           const std::vector<recording_entry>& all);

// Where a recording's stream lies on its disk: byte ranges in stream order
// (empty when it cannot be mapped).
std::vector<byte_run> recording_byte_runs(const recording_entry& entry);
