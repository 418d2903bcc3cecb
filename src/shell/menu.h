// Menus as the back end describes them to the shell: labelled items with an
// accelerator and a click action, separators, submenus, and the standard
// roles whose labels, accelerators and actions are the shell's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ombrel::shell {

enum class MenuRole {
  none,
  // Whole menus that the shell builds.
  appMenu,
  editMenu,
  windowMenu,
  // Single items acting on the window or on the focused text of its page.
  close,
  minimize,
  undo,
  redo,
  cut,
  copy,
  paste,
  deleteSelection,
  selectAll,
  resetZoom,
  zoomIn,
  zoomOut,
  toggleFullScreen,
};

struct MenuItem {
  std::string label;
  // In the shell's notation (shell/accelerator.h); empty for none.
  std::string accelerator;
  // Runs on the UI thread; unused for separators, submenus and roles.
  std::function<void()> click;
  bool separator = false;
  MenuRole role = MenuRole::none;
  std::vector<MenuItem> submenu;

  static MenuItem command(std::string label, std::string accelerator, std::function<void()> click);
  static MenuItem separatorItem();
  static MenuItem ofRole(MenuRole role);
  static MenuItem menu(std::string label, std::vector<MenuItem> items);
};

// The menus as this platform shows them: role menus become the shell's own
// "Edit" and "Window" menus, role items get the shell's English labels and
// accelerators, and the application menu, for which Linux has no place, is
// left out.
std::vector<MenuItem> resolveRoles(std::vector<MenuItem> items);

}  // namespace ombrel::shell
