// The pool's threads sleep on one condition variable between calls; a call hands them the
// part to run and waits on a second one until the last of them is done.
#include "core/worker_pool.h"

#include <unistd.h>

namespace decolorize {

WorkerPool::WorkerPool(size_t workers) : capacity_(workers), owner_(getpid()) {}

WorkerPool::~WorkerPool() {
  if (getpid() != owner_) {
    // A copy made by fork holds the threads' records but not the threads: joining would wait
    // for ever.
    for (std::thread& thread : threads_) thread.detach();
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::TryRun(size_t parts, const std::function<void(size_t)>& part) {
  if (parts == 0) return true;
  if (getpid() != owner_) return false;
  std::unique_lock<std::mutex> hold(lock_);
  if (busy_) return false;
  busy_ = true;
  while (threads_.size() + 1 < parts && threads_.size() < capacity_) {
    try {
      // The new thread has seen every round so far; the next one is its first.
      threads_.emplace_back(&WorkerPool::Serve, this, threads_.size() + 1, round_);
    } catch (...) {
      break;  // usually std::system_error (no more threads): the caller runs the rest
    }
  }
  const size_t served = parts - 1 < threads_.size() ? parts - 1 : threads_.size();
  part_ = &part;
  parts_ = served + 1;
  running_ = served;
  ++round_;
  hold.unlock();
  if (served > 0) wake_.notify_all();

  // A throw here would leave the threads running a part of a call that has ended.
  const auto runHere = [&part](size_t k) noexcept { part(k); };
  runHere(0);
  for (size_t k = served + 1; k < parts; ++k) runHere(k);

  hold.lock();
  finished_.wait(hold, [this] { return running_ == 0; });
  part_ = nullptr;
  busy_ = false;
  return true;
}

void WorkerPool::Serve(size_t worker, uint64_t roundsBefore) {
  uint64_t seen = roundsBefore;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [&] { return stopping_ || round_ != seen; });
    if (stopping_) return;
    seen = round_;
    // A round cannot end before every part of it has run, so a thread that wakes late has
    // missed no part of its own: a later round is one it has no part in yet.
    if (worker >= parts_) continue;
    const std::function<void(size_t)>& part = *part_;
    hold.unlock();
    [&part, worker]() noexcept { part(worker); }();
    hold.lock();
    if (--running_ == 0) finished_.notify_one();
  }
}

}  // namespace decolorize
