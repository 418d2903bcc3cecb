#include "common/cancel.h"

namespace ombrel {

void Cancellation::cancel() {
  std::map<int, std::function<void()>> callbacks;
  {
    std::lock_guard lock(mu_);
    if (cancelled_) return;
    cancelled_ = true;
    callbacks.swap(callbacks_);
  }
  for (auto& [id, callback] : callbacks) callback();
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
  std::lock_guard lock(mu_);
  callbacks_.erase(id);
}

}  // namespace ombrel
