// The segmenter's image-sized buffers are sized with the large-page helpers of the core;
// several of them at once, side by side over the threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "core/large_pages.h"
#include "core/thread_splitter.h"

namespace decolorize {
namespace slic_buffers {

// Runs the jobs, spread over the threads when each is about pixelsPerJob pixels' worth of work
// and that is enough to share out. Sizing a buffer is a pass over its memory (the system
// clears every new page, the vector writes its initial values), done by the thread that sizes
// it; the planes and the label map are sized side by side this way.
void RunSideBySide(const ThreadSplitter& threads, size_t pixelsPerJob, const std::vector<std::function<void()>>& jobs);

}  // namespace slic_buffers
}  // namespace decolorize
