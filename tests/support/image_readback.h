// Reading an image back through the path adapter, as the application does:
// listings by day and channel, recordings in 1 MiB requests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image_maker.h"

struct listed_file {
  std::string path;  // full virtual path
  uint64_t size;
};

// Every recording of a partition once: each listed day, channel folder 000
// (a recording running past midnight is listed on both days).
std::vector<listed_file> list_partition(int disk, int part);
// The stream of a recording; empty when it does not open.
std::vector<uint8_t> read_recording(const std::string& path);
// Whether bytes read back are the piece: its bytes, then at most the 0xFF
// padding of the last stream buffer; a stream of whole KiB may end up to
// 511 bytes early (an odd number of sectors).
bool matches_piece(const std::vector<uint8_t>& read, const recording_plan& plan, const written_piece& piece);
