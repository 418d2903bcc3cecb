// Plug-ins of the shell: parts of the program that live beside the window
// and are started by the shell itself once it is ready, each on a
// background task of its own. The shell keeps them under unique names for
// the whole run, so that menus and page calls can find them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/error.h"

namespace ombrel::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // Runs once, on a background task, after the shell reported readiness.
  virtual void start() = 0;
  // Runs on the UI thread when the application ends, before the final-quit
  // listener; it must not wait for background work.
  virtual void stop() {}
};

// The shell's table of plug-ins; both shells keep one.
class PluginRegistry {
 public:
  // Fails when the name is empty or taken, or the plug-in is missing.
  Status add(const std::string& name, std::shared_ptr<Plugin> plugin);
  std::shared_ptr<Plugin> find(const std::string& name) const;
  // Every plug-in, in name order; for starting them.
  std::map<std::string, std::shared_ptr<Plugin>> all() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
};

}  // namespace ombrel::shell
