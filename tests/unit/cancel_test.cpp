// The cancellation context: callbacks run once on cancel, and a removed
// callback is neither running nor run afterwards, whichever thread cancels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/cancel.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// The waits of the watcher and of a download free what their callback uses
// right after removing it; a callback still running on the cancelling
// thread then used freed memory.
TEST(Cancellation, RemoveWaitsForItsCallbackRunningOnAnotherThread) {
  auto cancel = Cancellation::create();
  std::atomic<bool> started = false;
  std::atomic<bool> finished = false;
  int id = cancel->onCancel([&] {
    started = true;
    // Long enough for the remover to get ahead of a callback it does not wait for.
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  std::thread canceller([&] { cancel->cancel(); });
  while (!started) std::this_thread::yield();
  cancel->remove(id);
  EXPECT_TRUE(finished);
  canceller.join();
}

TEST(Cancellation, CallbacksRunOnceUnlessRemovedAndMayRemoveThemselves) {
  auto cancel = Cancellation::create();
  int removedRuns = 0;
  int selfRemovingRuns = 0;
  int removed = cancel->onCancel([&] { ++removedRuns; });
  int self = 0;
  self = cancel->onCancel([&] {
    ++selfRemovingRuns;
    cancel->remove(self);
  });
  cancel->remove(removed);
  cancel->cancel();
  cancel->cancel();
  EXPECT_EQ(removedRuns, 0);
  EXPECT_EQ(selfRemovingRuns, 1);
  EXPECT_TRUE(cancel->cancelled());

  // Registered once cancelled, a callback runs at once, and its id removes nothing.
  int late = 0;
  int id = cancel->onCancel([&] { ++late; });
  cancel->remove(id);
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace ombrel
