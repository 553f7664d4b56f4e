// Free space of the file system a destination lies on, and whether a
// selection fits it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/recording_entry.h"

struct free_space {
  uint64_t free_bytes = 0;   // bytes this process may still write
  uint64_t total_bytes = 0;  // the file system's size
  uint64_t block_bytes = 1;  // its allocation unit: every file takes whole blocks
};

// true when the query succeeded.
using free_space_fn = bool (*)(const std::string& path, free_space* space);

// The space of the nearest existing folder of path (statvfs).
bool query_free_space(const std::string& path, free_space* space);
// Replaces the source query_free_space asks; nullptr restores statvfs.
void set_free_space_source(free_space_fn source);

// The bytes a download of the checked items takes on a file system of
// blocks of block_bytes: each file and each folder it makes in whole
// blocks, and the manifest (written twice at the end) likewise.
uint64_t space_needed(const std::vector<const held_entry*>& items, uint64_t block_bytes);
// False only when the query succeeds and fewer bytes are free than the
// checked items need (a failed query lets the download start unchecked).
bool selection_fits(const std::string& destination, const std::vector<const held_entry*>& items);
