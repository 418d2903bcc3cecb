#include "common/cancel.h"

namespace ombrel {

void Cancellation::cancel() {
  std::unique_lock lock(mu_);
  if (cancelled_) return;
  cancelled_ = true;
  canceller_ = std::this_thread::get_id();
  // One at a time, so that remove() knows whether its callback still runs.
  while (!callbacks_.empty()) {
    auto next = callbacks_.begin();
    running_ = next->first;
    std::function<void()> callback = std::move(next->second);
    callbacks_.erase(next);
    lock.unlock();
    callback();
    callback = nullptr;
    lock.lock();
    running_ = 0;
    done_.notify_all();
  }
}

bool Cancellation::cancelled() const {
  std::lock_guard lock(mu_);
  return cancelled_;
}

int Cancellation::onCancel(std::function<void()> callback) {
  {
    std::lock_guard lock(mu_);
    if (!cancelled_) {
      callbacks_.emplace(++next_, std::move(callback));
      return next_;
    }
  }
  callback();
  return 0;
}

void Cancellation::remove(int id) {
  // Ids start at 1; 0 names a callback that already ran in onCancel().
  if (id <= 0) return;
  std::unique_lock lock(mu_);
  callbacks_.erase(id);
  // A callback that removes itself while it runs would wait for itself.
  if (canceller_ == std::this_thread::get_id()) return;
  done_.wait(lock, [&] { return running_ != id; });
}

}  // namespace ombrel
