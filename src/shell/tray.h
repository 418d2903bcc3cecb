// What the back end asks of a tray icon: a PNG image, a tooltip and a menu
// whose items act on the UI thread. The shell shows the icon from its
// creation until it is destroyed, wherever the desktop has a place for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ombrel::shell {

struct TrayItem {
  std::string label;
  // Runs on the UI thread when the item is chosen.
  std::function<void()> action;
  bool separator = false;
};

struct TrayOptions {
  std::string iconPng;
  // For desktops that tint tray icons to their panel; others ignore it.
  bool templateIcon = false;
  std::string title;
  std::string tooltip;
  std::vector<TrayItem> menu;
};

// A tray icon, owned by whoever created it and handed back to the shell to
// be destroyed.
class Tray {
 public:
  virtual ~Tray() = default;
};

}  // namespace ombrel::shell
