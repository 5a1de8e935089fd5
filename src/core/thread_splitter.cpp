// A minimal fork-join over std::thread: the range is cut into one block per thread, the
// calling thread takes the first block (and any block whose thread could not start), and
// all threads are joined before returning. ForEachBlock runs one such fork-join whose
// threads take fixed-size blocks from a shared counter.
#include "core/thread_splitter.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace decolorize {

ThreadSplitter::ThreadSplitter(int threads) : threads_(threads >= 1 ? threads : HardwareThreads()) {}

int ThreadSplitter::HardwareThreads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

void ThreadSplitter::For(size_t count, size_t minimumBlock,
                         const std::function<void(size_t, size_t)>& body) const {
  if (count == 0) return;
  const size_t block = minimumBlock > 0 ? minimumBlock : 1;
  size_t threads = static_cast<size_t>(threads_);
  const size_t mostUseful = (count + block - 1) / block;
  if (threads > mostUseful) threads = mostUseful;
  if (threads <= 1) {
    body(0, count);
    return;
  }
  const size_t perThread = (count + threads - 1) / threads;

  std::mutex failureLock;
  std::exception_ptr failure;
  const auto guarded = [&](size_t begin, size_t end) {
    try {
      body(begin, end);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };

  std::vector<std::thread> workers;
  std::vector<std::pair<size_t, size_t>> unstarted;
  workers.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) {
    const size_t begin = t * perThread;
    const size_t end = begin + perThread < count ? begin + perThread : count;
    if (begin >= end) break;
    try {
      workers.emplace_back(guarded, begin, end);
    } catch (...) {
      // Usually std::system_error (no more threads); any failure to start costs speed only.
      unstarted.emplace_back(begin, end);
    }
  }
  guarded(0, perThread < count ? perThread : count);
  for (const auto& range : unstarted) guarded(range.first, range.second);
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

size_t ThreadSplitter::BlockWorkers(size_t count, size_t block) const {
  const size_t size = block > 0 ? block : 1;
  const size_t blocks = (count + size - 1) / size;
  return blocks < static_cast<size_t>(threads_) ? blocks : static_cast<size_t>(threads_);
}

void ThreadSplitter::ForEachBlock(size_t count, size_t block,
                                  const std::function<void(size_t, size_t, size_t)>& body) const {
  if (count == 0) return;
  const size_t size = block > 0 ? block : 1;
  const size_t blocks = (count + size - 1) / size;
  std::atomic<size_t> next{0};
  // One index of For per worker: a worker whose thread could not start runs on the calling
  // thread after the calling thread's own loop, which has then taken every block.
  For(BlockWorkers(count, block), 1, [&](size_t worker, size_t) {
    for (size_t b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
      const size_t begin = b * size;
      body(worker, begin, count - begin > size ? begin + size : count);
    }
  });
}

}  // namespace decolorize
