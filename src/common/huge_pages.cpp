/*
 * Asks the kernel for huge pages over a buffer, rounding its start up and its end down so that
 * neighbouring memory is left out.
 */
#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

void advise_huge_pages(void* data, size_t bytes) {
  constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
