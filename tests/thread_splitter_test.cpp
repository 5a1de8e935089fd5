// The thread splitter's block hand-out: every index is served exactly once, in blocks of the
// asked size that start on its multiples, on at most the asked number of threads, each worker
// on one thread; a failure on any thread comes out of the call once the threads are done. The
// threads are kept from call to call, and calls that find them busy (from inside a block, from
// another thread, in a forked child) still serve everything.
#include "core/thread_splitter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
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

// Every index of [0, count) once, through For, with the threads that served them.
struct Coverage {
  std::mutex lock;
  std::vector<int> served;
  std::set<std::thread::id> threadsSeen;
  explicit Coverage(size_t count) : served(count, 0) {}
  void Serve(size_t begin, size_t end) {
    const std::lock_guard<std::mutex> hold(lock);
    threadsSeen.insert(std::this_thread::get_id());
    for (size_t i = begin; i < end; ++i) ++served[i];
  }
  bool Complete() const {
    return std::all_of(served.begin(), served.end(), [](int times) { return times == 1; });
  }
};

TEST(ThreadSplitterTest, KeepsItsThreadsFromCallToCall) {
  const ThreadSplitter threads(4);
  std::set<std::thread::id> first;
  for (int call = 0; call < 20; ++call) {
    Coverage coverage(400);
    threads.For(400, 1, [&](size_t begin, size_t end) { coverage.Serve(begin, end); });
    ASSERT_TRUE(coverage.Complete()) << "call " << call;
    EXPECT_LE(coverage.threadsSeen.size(), 4u);
    if (call == 0) {
      first = coverage.threadsSeen;
    } else {
      for (const std::thread::id& id : coverage.threadsSeen) EXPECT_EQ(first.count(id), 1u) << "call " << call;
    }
  }
  // A copy shares them.
  const ThreadSplitter copy = threads;
  Coverage coverage(400);
  copy.For(400, 1, [&](size_t begin, size_t end) { coverage.Serve(begin, end); });
  EXPECT_TRUE(coverage.Complete());
  for (const std::thread::id& id : coverage.threadsSeen) EXPECT_EQ(first.count(id), 1u);
}

TEST(ThreadSplitterTest, CallsFromInsideABlockAndFromOtherThreadsServeEverything) {
  const ThreadSplitter threads(3);
  // Each outer block runs a whole inner call of the same splitter.
  Coverage outer(6);
  std::vector<std::unique_ptr<Coverage>> inner;
  for (int k = 0; k < 6; ++k) inner.push_back(std::make_unique<Coverage>(50));
  threads.For(6, 1, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) threads.For(50, 1, [&](size_t b, size_t e) { inner[k]->Serve(b, e); });
    outer.Serve(begin, end);
  });
  EXPECT_TRUE(outer.Complete());
  for (const auto& one : inner) EXPECT_TRUE(one->Complete());

  // Four threads calling copies of one splitter at once, many times over.
  std::vector<std::unique_ptr<Coverage>> side;
  for (int k = 0; k < 4; ++k) side.push_back(std::make_unique<Coverage>(20000));
  std::vector<std::thread> callers;
  for (int k = 0; k < 4; ++k) {
    callers.emplace_back([&, k, copy = threads] {
      for (size_t first = 0; first < 20000; first += 100) {
        copy.For(100, 1, [&](size_t b, size_t e) { side[k]->Serve(first + b, first + e); });
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (const auto& one : side) EXPECT_TRUE(one->Complete());
}

TEST(ThreadSplitterTest, AFailureLeavesTheThreadsServingTheNextCall) {
  const ThreadSplitter threads(4);
  EXPECT_THROW(threads.For(4, 1,
                           [](size_t begin, size_t) {
                             if (begin == 2) throw std::runtime_error("third block");
                           }),
               std::runtime_error);
  Coverage coverage(1000);
  threads.For(1000, 1, [&](size_t begin, size_t end) { coverage.Serve(begin, end); });
  EXPECT_TRUE(coverage.Complete());
}

TEST(ThreadSplitterTest, AForkedChildServesEverythingAndExits) {
  const ThreadSplitter threads(4);
  Coverage before(100);
  threads.For(100, 1, [&](size_t begin, size_t end) { before.Serve(begin, end); });  // threads started
  ASSERT_TRUE(before.Complete());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a child that waits for the parent's threads is killed, and the test fails
    bool complete = false;
    {
      const ThreadSplitter copy = threads;
      Coverage coverage(100);
      copy.For(100, 1, [&](size_t begin, size_t end) { coverage.Serve(begin, end); });
      complete = coverage.Complete();
    }
    // The child's copy of the parent's splitter goes with its exit, as in a program that forks.
    std::exit(complete ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace decolorize
