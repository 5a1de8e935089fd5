// Large pages for the segmenter's buffers, where the system has them (Linux's transparent
// huge pages, when they are given on request). Elsewhere the advice is simply not given.
#include "superpixel/slic_buffers.h"

#include <cstdint>

#include "core/schedule.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace decolorize {
namespace slic_buffers {

void AdviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The size of a transparent huge page on x86-64 and on most arm64 kernels.
  constexpr uintptr_t kLargePage = kLargePageBytes;
  if (data == nullptr || bytes < kLargePage) return;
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

void RunSideBySide(const ThreadSplitter& threads, size_t pixelsPerJob, const std::vector<std::function<void()>>& jobs) {
  const size_t jobsPerBlock = pixelsPerJob >= schedule::kSegmenterPixelsPerBlock ? 1 : jobs.size();
  threads.For(jobs.size(), jobsPerBlock, [&](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j) jobs[j]();
  });
}

}  // namespace slic_buffers
}  // namespace decolorize
