// Threads kept for the life of a thread splitter. A conversion makes some forty short
// fork-joins (the segmenter alone several per clustering round); starting and joining fresh
// threads for each cost 0.9 ms a call at 8 threads on the 8-core AMD EPYC build machine (70 us
// at 2), a pool's wake-up a small part of that. Only which thread runs a part changes, never
// what it computes.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace decolorize {

class WorkerPool {
 public:
  // A pool that starts up to `workers` threads, each when a call first needs it.
  explicit WorkerPool(size_t workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs part(0) on the calling thread and part(1) .. part(parts - 1) on the pool's threads,
  // and returns true once every part has returned. A part whose thread could not be started
  // (the process or user is at its limit) runs on the calling thread after part 0. part must
  // not throw.
  //
  // Returns false, having run nothing, when the pool is running parts already (a call from
  // inside a part, or from another thread at the same time) or when the process is a copy
  // made by fork, which has none of the pool's threads: the caller then starts threads of its
  // own.
  bool TryRun(size_t parts, const std::function<void(size_t)>& part);

 private:
  void Serve(size_t worker, uint64_t roundsBefore);

  const size_t capacity_;
  const pid_t owner_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> threads_;  // thread k - 1 serves part k
  // What the threads run, guarded by lock_: round_ counts the calls, and a thread that sees it
  // change runs its part of the current call if it has one.
  const std::function<void(size_t)>* part_ = nullptr;
  size_t parts_ = 0;
  size_t running_ = 0;
  uint64_t round_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
};

}  // namespace decolorize
