// The FUSE operations over a tree_model: lookups, listings and reads go to
// the model; every kind of write is refused with EROFS.
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

// Largest read the kernel asks for. A reply must fit a pipe of 1 MiB with
// its header to be spliced (a larger one is copied); the two halves of a
// 1 MiB read go out at once and are served side by side.
constexpr unsigned MAX_READ_BYTES = 1u << 19;

// Operations whose private data (fuse_main's user_data) is a tree_model.
const fuse_operations& tree_operations();
