// Running work on the toolkit's UI thread from anywhere, and waiting for
// its result when the caller needs one.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

#include "shell/worker_pool.h"

namespace ombrel::shell::gtk {

// Marks the calling thread as the UI thread; called once before the loop runs.
void markUiThread();
bool onUiThread();
// Queues `work` for the UI thread; it never runs inside this call.
void postToUi(std::function<void()> work);

// Runs `work` on the UI thread and returns its result. On the UI thread it
// runs at once; elsewhere the caller waits while the loop runs it, which
// may be for as long as a modal dialog waits for the user: a pooled caller
// counts as waiting meanwhile, so that its pool goes on with other work.
template <typename F>
auto runOnUi(F work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (onUiThread()) return work();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
  auto result = task->get_future();
  postToUi([task] { (*task)(); });
  WorkerPool::Waiting waiting;
  return result.get();
}

}  // namespace ombrel::shell::gtk
