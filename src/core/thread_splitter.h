// Splitting independent work over threads. Every caller hands out work whose results do not
// depend on which thread computes them or in what order (rows of an image, seeds of the
// segmenter, candidate weights of the search), so the output is byte-identical at every
// thread count.
//
// The thread count belongs to one splitter, never to the process: two conversions with
// different counts can run side by side. A splitter keeps the threads it has started, asleep
// between calls, until it and its last copy are gone; copies share them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace decolorize {

class WorkerPool;

class ThreadSplitter {
 public:
  // threads below 1 means one per hardware thread.
  explicit ThreadSplitter(int threads = 1);

  int Threads() const { return threads_; }

  // Calls body(begin, end) on consecutive blocks that together cover [0, count), spread over
  // up to Threads() threads, and returns when all blocks are done. Blocks are at least
  // minimumBlock long, so small jobs stay on the calling thread.
  //
  // A thread that cannot be started (the process or user is at its limit) costs speed, not
  // the result: its block runs on the calling thread. An exception thrown by the body on any
  // thread is rethrown here, after every block's thread has finished it. The body may call
  // For or ForEachBlock of the same splitter, and two threads may call it at once; such a call
  // starts threads of its own while the kept ones are busy.
  void For(size_t count, size_t minimumBlock, const std::function<void(size_t, size_t)>& body) const;

  // Calls body(worker, begin, end) on the consecutive blocks of `block` (the last one shorter)
  // that cover [0, count), handed out one at a time to up to Threads() threads, each taking
  // the next block when it has finished its last: a thread that the machine holds up, or whose
  // blocks cost more, takes fewer, so the threads finish together where For's one block each
  // would leave the others waiting. For work cut into many blocks of uneven or unsure cost.
  // worker, below BlockWorkers(count, block), is the same for all blocks of one thread and
  // never shared by two threads at once, so that a caller can keep scratch per worker.
  // Failures as for For; a thread whose body has thrown takes no further block.
  void ForEachBlock(size_t count, size_t block,
                    const std::function<void(size_t worker, size_t begin, size_t end)>& body) const;
  size_t BlockWorkers(size_t count, size_t block) const;

  // The machine's hardware threads, at least 1.
  static int HardwareThreads();

 private:
  void RunBlocks(size_t blocks, const std::function<void(size_t)>& block) const;

  int threads_;
  std::shared_ptr<WorkerPool> pool_;  // none for one thread
};

}  // namespace decolorize
