// Large pages where the schedule asks for them and the system has them (Linux's transparent
// huge pages, when they are given on request). Elsewhere the advice is simply not given.
#include "core/large_pages.h"

#include <cstdint>

#include "core/schedule.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace decolorize {
namespace large_pages {

void AdviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The size of a transparent huge page on x86-64 and on most arm64 kernels.
  constexpr uintptr_t kLargePage = kLargePageBytes;
  if (!schedule::kAdviseLargePages || data == nullptr || bytes < kLargePage) return;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (begin + bytes) & ~(kLargePage - 1);
  if (end > first) {
    // Advice only: a failure (no such pages on this system) leaves ordinary pages.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace large_pages
}  // namespace decolorize
