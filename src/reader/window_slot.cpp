/*
 * Hands one window over between threads: set() stores the pointer under the lock and wakes every
 * wait(), while notice() reads it through get() and drops errors that come before it is stored.
 */
#include "reader/window_slot.h"

#include "contract/page_calls.h"

namespace ombrel {

void WindowSlot::set(std::shared_ptr<shell::Window> window) {
  {
    std::lock_guard lock(mu_);
    window_ = std::move(window);
  }
  cv_.notify_all();
}

shell::Window* WindowSlot::get() {
  std::lock_guard lock(mu_);
  return window_.get();
}

void WindowSlot::wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return window_ != nullptr; });
}

void WindowSlot::notice(const Error& error) {
  if (error.empty() || error.text().empty()) return;
  if (shell::Window* win = get()) (void)events::sendNotice(*win, error.text());
}

}  // namespace ombrel
