// The FUSE operations (low-level interface) over a tree_model: lookups,
// listings and reads go to the model; every kind of write is refused with
// EROFS. Inode numbers and folder listings are handed to the kernel so that
// it answers repeated lookups and listings itself.
#pragma once

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include "inode_table.h"
#include "tree_model.h"

// Largest read the kernel asks for. A reply must fit a pipe of 1 MiB with
// its header to be spliced (a larger one is copied).
constexpr unsigned MAX_READ_BYTES = 1u << 19;

// What the operations work on: fuse_session_new's userdata.
struct tree_host {
  tree_model& model;
  inode_table inodes;
  bool opendir_in_kernel = false;  // the kernel opens folders without asking
};

const fuse_lowlevel_ops& tree_operations();
