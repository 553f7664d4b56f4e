// The FUSE operations over a tree_model: lookups, listings and reads go to
// the model; every kind of write is refused with EROFS.
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

// Operations whose private data (fuse_main's user_data) is a tree_model.
const fuse_operations& tree_operations();
