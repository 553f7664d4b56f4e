/*
 * Asks the kernel whether the pieces of the direct plans are in memory. Each piece is widened to
 * whole pages and put to cachestat; from its first failure on, mincore over a mapping answers
 * instead. What is known of each descriptor is kept for one call, and the first doubt ends the
 * search with false. The answer is a snapshot: pages may leave the cache right after it.
 */
#include "core/page_cache.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>

// cachestat (Linux 6.5) counts the cached pages of a range several times
// faster than mincore; the C library's headers may not know it yet.
#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

namespace {
// Passed straight to the system call, so the order and width of the fields must match the
// kernel's, here and in cachestat_counts.
struct cachestat_range {
  uint64_t off, len;
};
struct cachestat_counts {
  uint64_t nr_cache, nr_dirty, nr_writeback, nr_evicted, nr_recently_evicted;
};

const uint64_t PAGE = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));

// One regular file: its size, and a mapping (never touched) for mincore,
// made only where cachestat is not there.
struct file_view {
  bool regular = false;
  uint64_t size = 0;
  void* base = MAP_FAILED;
};

enum class answer { resident, not_resident, unknown };

// from and to must be multiples of PAGE. With pages of 4096, the range 8192 to 20480 needs a count
// of 3.
answer by_cachestat(int fd, uint64_t from, uint64_t to) {
  cachestat_range range{from, to - from};
  cachestat_counts counts{};
  if (syscall(__NR_cachestat, fd, &range, &counts, 0) != 0) return answer::unknown;
  return counts.nr_cache >= (to - from) / PAGE ? answer::resident : answer::not_resident;
}

bool by_mincore(int fd, file_view& view, uint64_t from, uint64_t to, std::vector<unsigned char>& vec) {
  constexpr uint64_t CHUNK = 64ull << 20;  // asked per call
  if (view.base == MAP_FAILED) view.base = mmap(nullptr, view.size, PROT_READ, MAP_SHARED, fd, 0);
  if (view.base == MAP_FAILED) return false;
  while (from < to) {
    const uint64_t len = std::min(CHUNK, to - from);
    vec.resize(static_cast<size_t>(len / PAGE));
    if (mincore(static_cast<char*>(view.base) + from, len, vec.data()) != 0) return false;
    // Only the lowest bit tells residency; the others are reserved.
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
  bool resident = true, cachestat = true;
  for (const entry_plan* plan : plans) {
    if (!plan->direct) continue;
    for (const stream_piece& piece : plan->pieces) {
      auto found = views.find(piece.fd);
      if (found == views.end()) {
        file_view view;
        struct stat st {};
        if (fstat(piece.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
          view.regular = true;
          view.size = static_cast<uint64_t>(st.st_size);
        }
        found = views.emplace(piece.fd, view).first;
      }
      file_view& view = found->second;
      // Compared by subtraction, since offset plus length could overflow.
      if (!view.regular || piece.offset > view.size || piece.length > view.size - piece.offset) {
        resident = false;
        break;
      }
      // Whole pages; the last one may end past the file's end.
      const uint64_t from = piece.offset / PAGE * PAGE;
      // With pages of 4096, offset 5000 and length 4000 give 4096 to 12288.
      const uint64_t to = std::min((piece.offset + piece.length + PAGE - 1) / PAGE * PAGE,
                                   (view.size + PAGE - 1) / PAGE * PAGE);
      answer a = cachestat ? by_cachestat(piece.fd, from, to) : answer::unknown;
      if (a == answer::unknown) {
        cachestat = false;
        a = by_mincore(piece.fd, view, from, to, vec) ? answer::resident : answer::not_resident;
      }
      if (a == answer::not_resident) {
        resident = false;
        break;
      }
    }
    if (!resident) break;
  }
  // Mappings live until here because several pieces can share a descriptor.
  for (const auto& view : views)
    if (view.second.base != MAP_FAILED) munmap(view.second.base, view.second.size);
  return resident;
}
