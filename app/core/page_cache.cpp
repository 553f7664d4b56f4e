#include "core/page_cache.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace {
// A regular file mapped (never touched) for mincore, unmapped at the end.
struct file_view {
  void* base = MAP_FAILED;
  uint64_t size = 0;
};

bool range_resident(const file_view& view, uint64_t offset, uint64_t length,
                    std::vector<unsigned char>& vec) {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  constexpr uint64_t CHUNK = 64ull << 20;  // asked per call
  if (offset > view.size || length > view.size - offset) return false;
  uint64_t from = offset / page * page;
  const uint64_t to = offset + length;
  while (from < to) {
    const uint64_t len = std::min(CHUNK, to - from);
    const size_t pages = static_cast<size_t>((len + page - 1) / page);
    vec.resize(pages);
    if (mincore(static_cast<char*>(view.base) + from, len, vec.data()) != 0) return false;
    for (unsigned char v : vec)
      if (!(v & 1)) return false;
    from += len;
  }
  return true;
}
}  // namespace

bool pieces_in_page_cache(const std::vector<const entry_plan*>& plans) {
  std::map<int, file_view> views;
  std::vector<unsigned char> vec;
  bool resident = true;
  for (const entry_plan* plan : plans) {
    if (!plan->direct) continue;
    for (const stream_piece& piece : plan->pieces) {
      auto found = views.find(piece.fd);
      if (found == views.end()) {
        file_view view;
        struct stat st {};
        if (fstat(piece.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
          view.size = static_cast<uint64_t>(st.st_size);
          view.base = mmap(nullptr, view.size, PROT_READ, MAP_SHARED, piece.fd, 0);
        }
        found = views.emplace(piece.fd, view).first;
      }
      if (found->second.base == MAP_FAILED ||
          !range_resident(found->second, piece.offset, piece.length, vec)) {
        resident = false;
        break;
      }
    }
    if (!resident) break;
  }
  for (const auto& view : views)
    if (view.second.base != MAP_FAILED) munmap(view.second.base, view.second.size);
  return resident;
}
