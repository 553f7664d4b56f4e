#include "core/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace {
bool statvfs_space(const std::string& path, uint64_t* free_bytes, uint64_t* total_bytes) {
  // The destination folders may not exist yet: ask the nearest folder that does.
  std::string probe = path.empty() ? "." : path;
  for (;;) {
    struct statvfs st{};
    if (statvfs(probe.c_str(), &st) == 0) {
      *free_bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
      *total_bytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
      return true;
    }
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
}  // namespace

bool QueryFreeSpace(const std::string& path, uint64_t* free_bytes, uint64_t* total_bytes) {
  return g_source(path, free_bytes, total_bytes);
}

void SetFreeSpaceSource(free_space_fn source) { g_source = source ? source : statvfs_space; }

bool SelectionFits(const std::string& destination, uint64_t selected_bytes) {
  uint64_t free_bytes = 0, total_bytes = 0;
  if (!QueryFreeSpace(destination, &free_bytes, &total_bytes)) return true;
  return free_bytes >= selected_bytes;
}
