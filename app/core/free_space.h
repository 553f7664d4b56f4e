// Free space of the file system a destination lies on.
#pragma once
#include <cstdint>
#include <string>

// true when the query succeeded.
using free_space_fn = bool (*)(const std::string& path, uint64_t* free_bytes,
                               uint64_t* total_bytes);

// The space of the nearest existing folder of path (statvfs): the bytes
// this process may still write, and the file system's size.
bool QueryFreeSpace(const std::string& path, uint64_t* free_bytes, uint64_t* total_bytes);
// Replaces the source QueryFreeSpace asks; nullptr restores statvfs.
void SetFreeSpaceSource(free_space_fn source);

// False only when the query succeeds and fewer than selected_bytes are free
// (a failed query lets the download start unchecked).
bool SelectionFits(const std::string& destination, uint64_t selected_bytes);
