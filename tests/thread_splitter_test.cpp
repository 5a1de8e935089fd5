// The thread splitter's block hand-out: every index is served exactly once, in blocks of the
// asked size that start on its multiples, on at most the asked number of threads, each worker
// on one thread; a failure on any thread comes out of the call once the threads are done.
#include "core/thread_splitter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace decolorize {
namespace {

TEST(ThreadSplitterTest, ForEachBlockServesEveryIndexOnceInBlocksOfTheAskedSize) {
  const struct {
    int threads;
    size_t count;
    size_t block;
  } kCases[] = {{1, 10, 3}, {2, 1, 64}, {2, 128, 64}, {3, 1000, 7}, {8, 5, 1}, {4, 100, 0}, {3, 0, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " in blocks of " << c.block);
    const size_t size = c.block > 0 ? c.block : 1;
    std::vector<int> served(c.count, 0);
    std::mutex lock;
    std::set<std::thread::id> threadsSeen;
    std::vector<std::set<std::thread::id>> threadsOfWorker;
    bool wellCut = true;
    const ThreadSplitter threads(c.threads);
    const size_t workers = threads.BlockWorkers(c.count, c.block);
    threadsOfWorker.resize(workers);
    threads.ForEachBlock(c.count, c.block, [&](size_t worker, size_t begin, size_t end) {
      const std::lock_guard<std::mutex> hold(lock);
      threadsSeen.insert(std::this_thread::get_id());
      wellCut = wellCut && worker < workers && begin % size == 0 && begin < end &&
                (end - begin == size || end == c.count);
      if (worker < workers) threadsOfWorker[worker].insert(std::this_thread::get_id());
      for (size_t i = begin; i < end; ++i) ++served[i];
    });
    EXPECT_TRUE(wellCut);
    EXPECT_EQ(served, std::vector<int>(c.count, 1));
    EXPECT_LE(threadsSeen.size(), static_cast<size_t>(c.threads));
    EXPECT_LE(workers, static_cast<size_t>(c.threads));
    // A worker's blocks all run on one thread, so its scratch is never shared.
    for (const auto& seen : threadsOfWorker) EXPECT_LE(seen.size(), 1u);
  }
}

TEST(ThreadSplitterTest, ForEachBlockRethrowsAFailureAfterTheOtherBlocks) {
  std::atomic<int> served{0};
  EXPECT_THROW(ThreadSplitter(3).ForEachBlock(30, 1,
                                              [&](size_t, size_t begin, size_t) {
                                                if (begin == 0) throw std::runtime_error("first block");
                                                ++served;
                                              }),
               std::runtime_error);
  // The thread that failed takes nothing more; the others serve the remaining blocks.
  EXPECT_EQ(served.load(), 29);
}

}  // namespace
}  // namespace decolorize
