// A cancellation context shared by whoever may cancel a piece of background
// work and the work itself. Cancelling is one-way and runs the registered
// callbacks once, so a blocked wait can be woken.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace ombrel {

class Cancellation {
 public:
  static std::shared_ptr<Cancellation> create() { return std::make_shared<Cancellation>(); }

  // Runs the callbacks on the calling thread, one after another.
  void cancel();
  bool cancelled() const;
  // Runs `callback` on cancel, or at once when already cancelled. The id
  // removes it again: once remove() returns the callback is not running and
  // never will, so the caller may free what it uses. remove() therefore
  // waits for a callback that cancel() is running on another thread: a
  // callback must not wait for its remover.
  int onCancel(std::function<void()> callback);
  void remove(int id);

 private:
  mutable std::mutex mu_;
  std::condition_variable done_;
  bool cancelled_ = false;
  int next_ = 0;
  // The callback that cancel() runs now (0 for none), and cancel()'s thread.
  int running_ = 0;
  std::thread::id canceller_;
  std::map<int, std::function<void()>> callbacks_;
};

}  // namespace ombrel
