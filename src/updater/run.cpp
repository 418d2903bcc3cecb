/*
 * Holds what the code carrying out a run shares with the calls coming from its window. One side
 * sets views and blocks in wait(), the other answers through respond(), and a cancellation wakes
 * the waiter as well. The mutex guards the fields that change, and it is released before the
 * window is published to or closed, and before the run is cancelled.
 */
#include "updater/run.h"

#include <algorithm>

namespace ombrel::updater {

bool UpdateRun::user() {
  std::lock_guard lock(mu_);
  return user_;
}

void UpdateRun::markUser() {
  std::lock_guard lock(mu_);
  user_ = true;
}

void UpdateRun::setView(View view) {
  std::shared_ptr<shell::UpdateWindow> window;
  nlohmann::json json;
  {
    std::lock_guard lock(mu_);
    // Equal buttons keep the number, so an answer already on its way survives a view that differs
    // only in its text.
    if (view.buttons != view_.buttons) ++prompt_;
    view.prompt = prompt_;
    view_ = std::move(view);
    window = window_;
    json = viewJson(view_);
  }
  if (window) window->publish(json);
}

View UpdateRun::view() {
  std::lock_guard lock(mu_);
  return view_;
}

void UpdateRun::attach(std::shared_ptr<shell::UpdateWindow> window) {
  std::lock_guard lock(mu_);
  window_ = std::move(window);
}

std::shared_ptr<shell::UpdateWindow> UpdateRun::window() {
  std::lock_guard lock(mu_);
  return window_;
}

bool UpdateRun::shown() {
  std::lock_guard lock(mu_);
  return shown_;
}

void UpdateRun::markShown() {
  std::lock_guard lock(mu_);
  shown_ = true;
}

bool UpdateRun::ownsWindow(const shell::UpdateWindow* window) {
  std::lock_guard lock(mu_);
  // Without the null test, a null caller would match a run that has no window.
  return window && window_.get() == window && !ended_;
}

bool UpdateRun::mayCall(const shell::UpdateWindow* window) {
  std::lock_guard lock(mu_);
  return window && !ended_ && (!window_ || window_.get() == window);
}

bool UpdateRun::respond(int prompt, const std::string& action, bool checked) {
  {
    std::lock_guard lock(mu_);
    // After prompt 3 is answered, the counter is 4 while the view still says 3, so neither number
    // is accepted until setView() stores a view again.
    if (ended_ || prompt != prompt_ || view_.prompt != prompt_ || pending_) return false;
    auto button = std::ranges::find_if(view_.buttons, [&](const Button& b) { return b.action == action; });
    if (button == view_.buttons.end() || button->disabled) return false;
    // The prompt has its answer; a second one for it is refused.
    ++prompt_;
    if (!(action == "cancel" && button->cancel)) {
      pending_ = Answer{action, checked};
      cv_.notify_all();
      return true;
    }
  }
  // Reached with the lock released, because the hook set in wait() takes it.
  cancel_->cancel();
  return true;
}

Answer UpdateRun::wait() {
  std::unique_lock lock(mu_);
  if (cancelHook_ < 0) {
    // The hook locks the same mutex, so it is registered without it. A cancellation in the
    // meantime is not lost, as the wait below tests for it first.
    lock.unlock();
    int hook = cancel_->onCancel([weak = weak_from_this()] {
      if (auto run = weak.lock()) {
        std::lock_guard inner(run->mu_);
        run->cv_.notify_all();
      }
    });
    lock.lock();
    cancelHook_ = hook;
  }
  cv_.wait(lock, [this] { return pending_.has_value() || cancel_->cancelled(); });
  // An answer already stored wins over a cancellation.
  if (cancel_->cancelled() && !pending_) return {"close", false};
  Answer answer = std::move(*pending_);
  pending_.reset();
  return answer;
}

bool UpdateRun::switchSize(bool release) {
  std::lock_guard lock(mu_);
  // The first size recorded does not count as a change.
  bool changed = sizedRelease_ && *sizedRelease_ != release;
  sizedRelease_ = release;
  return changed;
}

void UpdateRun::end() {
  std::shared_ptr<shell::UpdateWindow> window;
  int hook = -1;
  {
    std::lock_guard lock(mu_);
    ended_ = true;
    // Moving the window out means a second call finds nothing to close.
    window = std::move(window_);
    hook = std::exchange(cancelHook_, -1);
  }
  if (hook >= 0) cancel_->remove(hook);
  if (window) window->close();
}

}  // namespace ombrel::updater
