// Splitting independent work over threads. Every caller hands out work whose results do not
// depend on which thread computes them or in what order (rows of an image, candidate pairs
// of the weight search), so the output is byte-identical at every thread count.
#pragma once

#include <cstddef>
#include <functional>

namespace decolorize {

// Threads used by ParallelFor: by default the machine's hardware threads, or the value of
// the environment variable DECOLORIZE_THREADS when that is a positive number.
int ThreadCount();
// Overrides the thread count for the process (a value below 1 restores the default).
void SetThreadCount(int threads);

// Calls body(begin, end) on consecutive blocks that together cover [0, count), spread over
// up to ThreadCount() threads; returns when all blocks are done. Blocks are at least
// minimumBlock long, so small jobs stay on the calling thread.
void ParallelFor(size_t count, size_t minimumBlock, const std::function<void(size_t, size_t)>& body);

}  // namespace decolorize
