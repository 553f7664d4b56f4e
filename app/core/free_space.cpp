/*
 * Estimates the disk space a download will take and compares it with what the destination's file
 * system has free. selection_fits asks query_free_space, which goes through the replaceable
 * g_source, and passes the reported block size on to space_needed. g_source is shared by all
 * callers, so a replaced source stays in force until it is set again.
 */
#include "core/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <set>

#include "core/dest_tree.h"

namespace {
bool statvfs_space(const std::string& path, free_space* space) {
  // The destination folders may not exist yet: ask the nearest folder that does.
  std::string probe = path.empty() ? "." : path;
  for (;;) {
    struct statvfs st {};
    if (statvfs(probe.c_str(), &st) == 0) {
      const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
      space->free_bytes = static_cast<uint64_t>(st.f_bavail) * unit;
      space->total_bytes = static_cast<uint64_t>(st.f_blocks) * unit;
      space->block_bytes = unit ? unit : 1;
      return true;
    }
    // Only a missing or non-folder component moves the search one level up: a/b is tried, then a,
    // then "."; other errors end the query.
    if (errno != ENOENT && errno != ENOTDIR) return false;
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    const size_t slash = probe.rfind('/');
    if (slash == std::string::npos) {
      if (probe == ".") return false;
      probe.clear();  // (assigning "." here trips a false -Wrestrict in GCC 12)
      probe.push_back('.');
    } else {
      probe = slash == 0 ? "/" : probe.substr(0, slash);
    }
  }
}

free_space_fn g_source = statvfs_space;

// A generous bound of one manifest row: two paths and the fixed fields.
constexpr uint64_t MANIFEST_ROW_BYTES = 2 * 160 + 256;

// Rounds up by the remainder: 4097 bytes in blocks of 4096 give 8192, and 0 stays 0. block must
// not be zero; space_needed turns 0 into 1 first.
uint64_t in_blocks(uint64_t bytes, uint64_t block) {
  return bytes / block * block + (bytes % block ? block : 0);
}
}  // namespace

bool query_free_space(const std::string& path, free_space* space) { return g_source(path, space); }

void set_free_space_source(free_space_fn source) { g_source = source ? source : statvfs_space; }

uint64_t space_needed(const std::vector<const held_entry*>& items, uint64_t block_bytes) {
  const uint64_t block = block_bytes ? block_bytes : 1;
  uint64_t needed = 0;
  uint64_t rows = 1;  // the header
  std::set<std::string> folders;
  for (const held_entry* item : items) {
    if (!item || !item->checked) continue;
    needed += in_blocks(item->entry.result.size, block);
    ++rows;
    // The disk, day and channel folders, each made once.
    const std::string sub = dest_subfolder_for(item->entry);
    for (size_t slash = sub.find('/'); slash != std::string::npos; slash = sub.find('/', slash + 1))
      folders.insert(sub.substr(0, slash));
    folders.insert(sub);
  }
  // One checked file of 5000 bytes under A/B/C with blocks of 4096 takes 8192 for itself, 3 * 4096
  // for the folders and 2 * 4096 for the manifest, 28672 in all.
  return needed + folders.size() * block + 2 * in_blocks(rows * MANIFEST_ROW_BYTES, block);
}

bool selection_fits(const std::string& destination, const std::vector<const held_entry*>& items) {
  free_space space;
  if (!query_free_space(destination, &space)) return true;
  return space.free_bytes >= space_needed(items, space.block_bytes);
}
