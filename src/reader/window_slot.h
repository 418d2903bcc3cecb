// The one window of the program as the Reader's parts reach it: set once by
// the ready callback, then never changed. Tasks that need the window before
// it exists (open requests of the operating system) wait on the latch here.
// Owns the window handle and the latch's lock, a leaf lock held only for a
// read or a write of the flag.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/error.h"
#include "shell/window.h"

namespace ombrel {

class WindowSlot {
 public:
  // Stores the window and releases everyone waiting; once.
  void set(std::shared_ptr<shell::Window> window);
  // The window once set; null before.
  shell::Window* get();
  // Waits until the window is set.
  void wait();
  // Sends the error's text as a "notice"; an empty error, or no window,
  // sends nothing.
  void notice(const Error& error);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<shell::Window> window_;
};

}  // namespace ombrel
