// A clock for the updater's schedule tests: time moves only when the test
// moves it, and due timers run on the test's thread as it passes them.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "updater/clock.h"

namespace ombrel::testing {

class FakeClock : public updater::Clock {
 public:
  explicit FakeClock(updater::WallTime start) : now_(start) {}

  updater::WallTime now() override {
    std::lock_guard lock(mu_);
    return now_;
  }

  std::unique_ptr<updater::Timer> after(std::chrono::nanoseconds delay, std::function<void()> task) override {
    std::lock_guard lock(mu_);
    int id = ++next_;
    timers_[id] = {now_ + std::chrono::duration_cast<updater::WallTime::duration>(delay), std::move(task)};
    return std::make_unique<Handle>(*this, id);
  }

  // Moves time on by `step`, running each timer that falls due on the way.
  void advance(std::chrono::nanoseconds step) {
    std::unique_lock lock(mu_);
    const updater::WallTime target = now_ + std::chrono::duration_cast<updater::WallTime::duration>(step);
    for (;;) {
      auto due = std::ranges::min_element(timers_, {}, [](const auto& entry) { return entry.second.due; });
      if (due == timers_.end() || due->second.due > target) break;
      now_ = due->second.due;
      auto task = std::move(due->second.task);
      timers_.erase(due);
      lock.unlock();
      task();
      lock.lock();
    }
    now_ = target;
  }

  // Moves time on without running timers, as a machine asleep does.
  void sleep(std::chrono::nanoseconds step) {
    std::lock_guard lock(mu_);
    now_ += std::chrono::duration_cast<updater::WallTime::duration>(step);
  }

  // Sets the wall clock, as a user setting it back does; timers keep waiting.
  void set(updater::WallTime time) {
    std::lock_guard lock(mu_);
    now_ = time;
  }

  size_t pending() {
    std::lock_guard lock(mu_);
    return timers_.size();
  }

 private:
  struct Entry {
    updater::WallTime due;
    std::function<void()> task;
  };
  class Handle : public updater::Timer {
   public:
    Handle(FakeClock& clock, int id) : clock_(clock), id_(id) {}
    ~Handle() override { cancel(); }
    void cancel() override {
      std::lock_guard lock(clock_.mu_);
      clock_.timers_.erase(id_);
    }

   private:
    FakeClock& clock_;
    int id_;
  };

  std::mutex mu_;
  updater::WallTime now_;
  int next_ = 0;
  std::map<int, Entry> timers_;
};

}  // namespace ombrel::testing
