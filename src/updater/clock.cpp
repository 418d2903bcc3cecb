#include "updater/clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ombrel::updater {
namespace {

// One thread per timer; the updater keeps at most one pending.
class ThreadTimer : public Timer {
 public:
  ThreadTimer(std::chrono::nanoseconds delay, std::function<void()> task) {
    auto deadline = std::chrono::steady_clock::now() + delay;
    thread_ = std::thread([this, deadline, task = std::move(task)] {
      {
        std::unique_lock lock(mu_);
        if (cv_.wait_until(lock, deadline, [this] { return cancelled_; })) return;
      }
      task();
    });
  }
  ~ThreadTimer() override { cancel(); }

  void cancel() override {
    {
      std::lock_guard lock(mu_);
      cancelled_ = true;
    }
    cv_.notify_all();
    if (!thread_.joinable()) return;
    // A task may cancel its own timer; its thread then ends by itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  std::thread thread_;
};

class SystemClock : public Clock {
 public:
  WallTime now() override { return std::chrono::system_clock::now(); }
  std::unique_ptr<Timer> after(std::chrono::nanoseconds delay, std::function<void()> task) override {
    return std::make_unique<ThreadTimer>(delay, std::move(task));
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace ombrel::updater
