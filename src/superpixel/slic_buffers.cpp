// The segmenter's way of sizing several image-sized buffers at once.
#include "superpixel/slic_buffers.h"

#include "core/schedule.h"

namespace decolorize {
namespace slic_buffers {

void RunSideBySide(const ThreadSplitter& threads, size_t pixelsPerJob, const std::vector<std::function<void()>>& jobs) {
  const size_t jobsPerBlock = pixelsPerJob >= schedule::kSegmenterPixelsPerBlock ? 1 : jobs.size();
  threads.For(jobs.size(), jobsPerBlock, [&](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j) jobs[j]();
  });
}

}  // namespace slic_buffers
}  // namespace decolorize
