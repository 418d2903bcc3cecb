// A bounded set of background threads with a queue, for the shell's page
// calls and asset requests. At most `running` tasks run at once and at most
// `queued` wait; beyond that work is refused, never piled up. A task that
// waits on something outside the pool (a modal dialog that waits for the
// user) says so with `WorkerPool::Waiting`; while it waits, it does not
// count as running, and a further thread (up to `threads`) takes on the
// queue, so that calls waiting for the user never starve the calls that
// would let the page go on. A thread that cannot be started is a refusal,
// never the end of the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace ombrel::shell {

class WorkerPool {
 public:
  struct Limits {
    size_t running = 4;    // tasks that run at once, not counting waiting ones
    size_t threads = 32;   // threads in all, waiting ones included
    size_t queued = 1024;  // tasks that may wait for a thread
  };
  // Starts a thread that runs `body`; false when no thread could be started.
  using Starter = std::function<bool(std::function<void()> body)>;

  explicit WorkerPool(Limits limits, Starter starter = startThread);
  // Stops taking work and drops what is queued; threads still running end
  // on their own.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`. False when it is refused: the pool is stopping, its
  // queue is full, or no thread exists and none could be started.
  bool submit(std::function<void()> task);

  // Stops taking work, drops the queued tasks and waits up to `timeout`
  // for the running ones, calling `meanwhile` every few milliseconds (the
  // UI thread lets posted work run there). True when every thread ended.
  bool shutdown(std::chrono::milliseconds timeout, const std::function<void()>& meanwhile = {});

  // Marks the calling task as waiting outside the pool for as long as it
  // lives; does nothing on threads of no pool.
  class Waiting {
   public:
    Waiting();
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    std::shared_ptr<struct WorkerPoolState> state_;
  };

  // The standard starter: a detached std::thread.
  static bool startThread(std::function<void()> body);

 private:
  std::shared_ptr<struct WorkerPoolState> state_;
};

}  // namespace ombrel::shell
