// A minimal fork-join: the range is cut into one block per thread, the calling thread takes
// the first block (and any block whose thread could not start), and every block is done
// before returning. The blocks run on the splitter's kept threads (core/worker_pool.h), or on
// threads started for the call when those are busy. ForEachBlock runs one such fork-join whose
// threads take fixed-size blocks from a shared counter.
#include "core/thread_splitter.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/worker_pool.h"

namespace decolorize {

ThreadSplitter::ThreadSplitter(int threads) : threads_(threads >= 1 ? threads : HardwareThreads()) {
  if (threads_ > 1) pool_ = std::make_shared<WorkerPool>(static_cast<size_t>(threads_ - 1));
}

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
  // Rounding up can leave the last threads nothing (5 in 4 blocks of 2): they are not started.
  const size_t blocks = (count + perThread - 1) / perThread;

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

  RunBlocks(blocks, [&](size_t t) {
    const size_t begin = t * perThread;
    guarded(begin, begin + perThread < count ? begin + perThread : count);
  });
  if (failure) std::rethrow_exception(failure);
}

void ThreadSplitter::RunBlocks(size_t blocks, const std::function<void(size_t)>& block) const {
  if (pool_ && pool_->TryRun(blocks, block)) return;
  std::vector<std::thread> workers;
  std::vector<size_t> unstarted;
  workers.reserve(blocks - 1);
  for (size_t t = 1; t < blocks; ++t) {
    try {
      workers.emplace_back(block, t);
    } catch (...) {
      // Usually std::system_error (no more threads); any failure to start costs speed only.
      unstarted.push_back(t);
    }
  }
  block(0);
  for (const size_t t : unstarted) block(t);
  for (std::thread& worker : workers) worker.join();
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
