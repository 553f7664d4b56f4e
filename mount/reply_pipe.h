// A pipe of the calling thread that holds one whole read reply, filled by
// splicing pieces of files into it: the bytes then reach FUSE without being
// copied through this process.
#pragma once
#include <cstddef>
#include <vector>

#include "tree_source.h"

// The pipe's read end holding exactly the pieces' bytes (total of them), or
// -1 when they could not all be put there (nothing is left in the pipe).
// The caller empties the pipe before the thread asks again.
int splice_into_reply_pipe(const std::vector<file_piece>& pieces, size_t total);
