// A cancellation context shared by whoever may cancel a piece of background
// work and the work itself. Cancelling is one-way and runs the registered
// callbacks once, so a blocked wait can be woken.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace ombrel {

class Cancellation {
 public:
  static std::shared_ptr<Cancellation> create() { return std::make_shared<Cancellation>(); }

  void cancel();
  bool cancelled() const;
  // Runs `callback` on cancel, or at once when already cancelled. The id
  // removes it again; removal waits for nothing, so callbacks must be short.
  int onCancel(std::function<void()> callback);
  void remove(int id);

 private:
  mutable std::mutex mu_;
  bool cancelled_ = false;
  int next_ = 0;
  std::map<int, std::function<void()>> callbacks_;
};

}  // namespace ombrel
