// The bounded pool behind page calls and asset requests: its limits, its
// refusals, a task waiting for the user that must not starve the queue,
// threads that cannot be started, and shutting down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/worker_pool.h"

namespace ombrel::shell {
namespace {

using namespace std::chrono_literals;

// A starter that counts the threads it started and can be told to fail.
struct CountingStarter {
  std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> allowed = std::make_shared<std::atomic<int>>(1000);
  WorkerPool::Starter starter() const {
    return [started = started, allowed = allowed](std::function<void()> body) {
      if (started->load() >= allowed->load()) return false;
      ++*started;
      return WorkerPool::startThread(std::move(body));
    };
  }
};

TEST(WorkerPool, EveryTaskRunsAndConcurrencyStaysWithinTheLimit) {
  CountingStarter threads;
  WorkerPool pool({.running = 3, .threads = 8, .queued = 100}, threads.starter());
  std::atomic<int> now{0}, most{0};
  std::latch finished(30);
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(pool.submit([&] {
      int current = ++now;
      for (int seen = most.load(); current > seen && !most.compare_exchange_weak(seen, current);) {}
      std::this_thread::sleep_for(2ms);
      --now;
      finished.count_down();
    }));
  finished.wait();
  EXPECT_LE(most.load(), 3);
  EXPECT_LE(threads.started->load(), 3);
  EXPECT_TRUE(pool.shutdown(5s));
}

TEST(WorkerPool, ATaskWaitingForTheUserDoesNotStarveTheQueue) {
  // One worker: the first call waits, as for a modal question, until a later
  // call ends the wait; without help from another thread that later call
  // would never run.
  WorkerPool pool({.running = 1, .threads = 4, .queued = 100});
  std::promise<void> answered;
  auto answer = answered.get_future().share();
  std::promise<bool> firstSawAnswer;
  ASSERT_TRUE(pool.submit([&] {
    WorkerPool::Waiting waiting;
    firstSawAnswer.set_value(answer.wait_for(5s) == std::future_status::ready);
  }));
  ASSERT_TRUE(pool.submit([&] { answered.set_value(); }));
  auto outcome = firstSawAnswer.get_future();
  ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(outcome.get());
  EXPECT_TRUE(pool.shutdown(5s));
}

TEST(WorkerPool, WaitingTasksBeyondTheThreadLimitQueueTheRestInsteadOfStartingMore) {
  CountingStarter threads;
  WorkerPool pool({.running = 1, .threads = 3, .queued = 100}, threads.starter());
  std::promise<void> release;
  auto released = release.get_future().share();
  std::latch waiting(3);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(pool.submit([&] {
      WorkerPool::Waiting outside;
      waiting.count_down();
      released.wait();
    }));
  waiting.wait();
  std::atomic<bool> ran{false};
  ASSERT_TRUE(pool.submit([&] { ran = true; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(threads.started->load(), 3);
  release.set_value();
  for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(pool.shutdown(5s));
}

TEST(WorkerPool, RefusesInsteadOfGrowingOrEndingTheProcess) {
  struct Case {
    const char* what;
    int threadsAllowed;
    size_t queued;
    int submitted;
    int accepted;
  };
  const Case cases[] = {
      {"no thread can be started", 0, 100, 3, 0},
      {"the queue is full behind a busy thread", 1000, 2, 5, 3},
      {"only the first thread starts; the rest queue for it", 1, 100, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingStarter threads;
    *threads.allowed = c.threadsAllowed;
    WorkerPool pool({.running = 1, .threads = 4, .queued = c.queued}, threads.starter());
    std::promise<void> go;
    auto gate = go.get_future().share();
    std::atomic<int> ran{0}, started{0};
    auto task = [&] {
      ++started;
      gate.wait();
      ++ran;
    };
    int accepted = pool.submit(task);
    // The first task holds the one running place before the rest arrive.
    for (int i = 0; i < 200 && accepted && started == 0; ++i) std::this_thread::sleep_for(10ms);
    for (int i = 1; i < c.submitted; ++i) accepted += pool.submit(task);
    EXPECT_EQ(accepted, c.accepted);
    go.set_value();
    for (int i = 0; i < 500 && ran < accepted; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran.load(), accepted);
    EXPECT_TRUE(pool.shutdown(5s));
  }
}

TEST(WorkerPool, ShutdownDropsQueuedWorkAndWaitsForRunningWork) {
  WorkerPool pool({.running = 1, .threads = 1, .queued = 100});
  std::promise<void> go;
  auto gate = go.get_future().share();
  std::atomic<int> ran{0};
  std::latch started(1);
  ASSERT_TRUE(pool.submit([&] {
    started.count_down();
    gate.wait();
    ++ran;
  }));
  started.wait();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit([&] { ++ran; }));
  // A task stuck for longer than the wait is reported, not waited for.
  EXPECT_FALSE(pool.shutdown(30ms));
  go.set_value();
  EXPECT_TRUE(pool.shutdown(5s));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(pool.submit([] {}));
}

}  // namespace
}  // namespace ombrel::shell
