#include "shell/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ombrel::shell {

// The pool's bookkeeping, shared with its threads so that a thread that
// outlives the pool still finds it.
struct WorkerPoolState : std::enable_shared_from_this<WorkerPoolState> {
  WorkerPool::Limits limits;
  WorkerPool::Starter starter;
  std::mutex mu;
  std::condition_variable work;
  std::condition_variable ended;
  std::deque<std::function<void()>> queue;
  size_t threads = 0;
  size_t idle = 0;
  size_t outside = 0;  // tasks waiting outside the pool
  bool stopping = false;

  // Starts one more thread, with `mu` held; false when none could be started.
  bool grow();
  void serve();
  // Whether queued work needs one more thread, with `mu` held.
  bool wantsThread() const {
    // Threads that are not waiting outside count against the running limit,
    // whether they run a task, wait for one, or have only just started.
    return !queue.empty() && idle < queue.size() && threads - outside < limits.running && threads < limits.threads;
  }
};

namespace {

// The pool whose task the calling thread runs; none on other threads.
thread_local WorkerPoolState* currentPool = nullptr;

}  // namespace

bool WorkerPoolState::grow() {
  ++threads;
  if (starter([self = shared_from_this()] { self->serve(); })) return true;
  --threads;
  return false;
}

void WorkerPoolState::serve() {
  currentPool = this;
  std::unique_lock lock(mu);
  for (;;) {
    ++idle;
    // A thread beyond the running limit that finds nothing to do ends, so
    // that the threads started for waiting tasks do not stay for good.
    bool surplus = false;
    work.wait(lock, [&] {
      surplus = queue.empty() && threads - outside > limits.running;
      return stopping || !queue.empty() || surplus;
    });
    --idle;
    if (stopping || queue.empty()) break;
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
  --threads;
  currentPool = nullptr;
  ended.notify_all();
}

WorkerPool::WorkerPool(Limits limits, Starter starter) : state_(std::make_shared<WorkerPoolState>()) {
  state_->limits = limits;
  state_->starter = std::move(starter);
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    dropped.swap(state_->queue);
  }
  state_->work.notify_all();
}

bool WorkerPool::submit(std::function<void()> task) {
  std::unique_lock lock(state_->mu);
  if (state_->stopping || state_->queue.size() >= state_->limits.queued) return false;
  state_->queue.push_back(std::move(task));
  if (state_->wantsThread() && !state_->grow() && state_->threads == 0) {
    // Nothing would ever take it: the caller hears so now.
    state_->queue.pop_back();
    return false;
  }
  lock.unlock();
  state_->work.notify_one();
  return true;
}

bool WorkerPool::shutdown(std::chrono::milliseconds timeout, const std::function<void()>& meanwhile) {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
    dropped.swap(state_->queue);
  }
  state_->work.notify_all();
  dropped.clear();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(state_->mu);
  while (state_->threads > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (meanwhile) {
      lock.unlock();
      meanwhile();
      lock.lock();
    }
    state_->ended.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

WorkerPool::Waiting::Waiting() {
  if (!currentPool) return;
  state_ = currentPool->shared_from_this();
  std::lock_guard lock(state_->mu);
  ++state_->outside;
  // The queue would otherwise wait for this task to finish waiting.
  if (state_->wantsThread()) state_->grow();
}

WorkerPool::Waiting::~Waiting() {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  --state_->outside;
}

bool WorkerPool::startThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) { return false; }
}

}  // namespace ombrel::shell
