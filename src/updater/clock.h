// The time the updater's schedule runs on: the wall clock (the last check
// is a wall-clock time, and a clock set back must be noticed) and one-shot
// timers. The program uses the system's; the schedule's tests hand in a
// clock they move by hand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ombrel::updater {

using WallTime = std::chrono::system_clock::time_point;

// A pending timer; cancelling it (or destroying it) keeps its task from
// running if it has not started yet.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void cancel() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime now() = 0;
  // Runs `task` once, on a thread of the clock's, after `delay`.
  virtual std::unique_ptr<Timer> after(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
};

// The system's clock; its timers wait on threads of their own.
Clock& systemClock();

}  // namespace ombrel::updater
