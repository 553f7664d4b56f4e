// Makes a raw image of a disk in the order that saves the evidence first
// (core/image_plan.h), reading through the disk library's read policy, with
// a map in ddrescue's format written as the work goes (a killed run resumes
// from it) and MD5, SHA-1 and SHA-256 of the whole image computed as its
// bytes become final, each on its own thread. Unreadable sectors are zeros
// in the image and in the hashes, and bad in the map. The disk is only read.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/evidence_hash.h"
#include "core/image_plan.h"
#include "core/recording_entry.h"
#include "core/rescue_map.h"

struct image_request {
  int disk = 0;                        // 0-based
  std::string out_path;                // the raw image; kept and continued when its map exists
  uint64_t segment_bytes = 0;          // pieces out_path.001, .002 ... of this size; 0: one file
  std::string map_path;                // the map (ddrescue's format)
  std::vector<recording_entry> first;  // read right after the system areas
  std::vector<recording_entry> all;    // every recording of the disk
  std::string command_line;            // recorded in the map
  // When set, also gets every byte of the image once, in order from the
  // start, as the hashes do (an E01 writer); false with *error stops the run.
  std::function<bool(const uint8_t*, size_t, std::string*)> in_order;
};

struct image_progress {
  int pass = 0;  // 1..4
  uint64_t done_bytes = 0, total_bytes = 0, bad_bytes = 0;
  double bytes_per_second = 0;
  double seconds_left = 0;  // 0 when not known
};
using image_progress_fn = std::function<void(const image_progress&)>;

struct image_result {
  evidence_hashes hashes;                    // of the whole image, unreadable sectors as zeros
  std::vector<byte_run> unreadable;          // byte ranges that stayed unreadable
  uint64_t resumed_bytes = 0;                // already in the image from an earlier run
  uint64_t pass_done_at[IMAGE_PASSES] = {};  // bytes read when each pass ended
};

// The size of disk n (0-based) in bytes; 0 when there is no such disk.
uint64_t disk_image_bytes(int disk);

// False with *error set when the image or its map cannot be written, or the
// map is of another disk; the map then still says what was saved.
bool make_disk_image(const image_request& request, const image_progress_fn& progress, image_result* out,
                     std::string* error);

// The hashes file beside an image: the three hashes, its size and the
// unreadable ranges.
std::string image_hashes_text(const std::string& image_name, const image_result& result);
