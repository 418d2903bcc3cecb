/*
 * Builds menu items and expands roles into labelled ones. The factories fill only the fields of
 * their own kind, so commands, separators and submenus keep the role none. resolveRoles relies on
 * that: it walks the tree, keeps items without a role and builds the rest anew from the texts in
 * roleText.
 */
#include "shell/menu.h"

#include <utility>

namespace ombrel::shell {

MenuItem MenuItem::command(std::string label, std::string accelerator, std::function<void()> click) {
  MenuItem item;
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  item.click = std::move(click);
  return item;
}

MenuItem MenuItem::separatorItem() {
  MenuItem item;
  item.separator = true;
  return item;
}

MenuItem MenuItem::ofRole(MenuRole role) {
  MenuItem item;
  item.role = role;
  return item;
}

MenuItem MenuItem::menu(std::string label, std::vector<MenuItem> items) {
  MenuItem item;
  item.label = std::move(label);
  item.submenu = std::move(items);
  return item;
}

namespace {

struct RoleText {
  const char* label;
  const char* accelerator;
};

// Roles without a text of their own get empty strings, not null pointers, because roleItem assigns
// both to std::string.
RoleText roleText(MenuRole role) {
  switch (role) {
    case MenuRole::close: return {"Close Window", "CmdOrCtrl+W"};
    case MenuRole::minimize: return {"Minimize", "CmdOrCtrl+M"};
    case MenuRole::undo: return {"Undo", "CmdOrCtrl+Z"};
    case MenuRole::redo: return {"Redo", "Ctrl+Y"};
    case MenuRole::cut: return {"Cut", "CmdOrCtrl+X"};
    case MenuRole::copy: return {"Copy", "CmdOrCtrl+C"};
    case MenuRole::paste: return {"Paste", "CmdOrCtrl+V"};
    case MenuRole::deleteSelection: return {"Delete", ""};
    case MenuRole::selectAll: return {"Select All", "CmdOrCtrl+A"};
    case MenuRole::resetZoom: return {"Actual Size", "CmdOrCtrl+0"};
    case MenuRole::zoomIn: return {"Zoom In", "CmdOrCtrl+Plus"};
    case MenuRole::zoomOut: return {"Zoom Out", "CmdOrCtrl+-"};
    case MenuRole::toggleFullScreen: return {"Toggle Full Screen", "F11"};
    default: return {"", ""};
  }
}

// The item keeps its role and has no click action, so whoever shows the menu must act on the role.
MenuItem roleItem(MenuRole role) {
  RoleText text = roleText(role);
  MenuItem item = MenuItem::ofRole(role);
  item.label = text.label;
  item.accelerator = text.accelerator;
  return item;
}

}  // namespace

// Order is kept, but the result can be shorter: a File submenu, appMenu and editMenu come back as
// File and Edit.
std::vector<MenuItem> resolveRoles(std::vector<MenuItem> items) {
  std::vector<MenuItem> resolved;
  for (MenuItem& item : items) {
    switch (item.role) {
      case MenuRole::none:
        // Roles may sit at any depth. Commands and separators pass here too; their empty submenu
        // ends the recursion.
        item.submenu = resolveRoles(std::move(item.submenu));
        resolved.push_back(std::move(item));
        break;
      case MenuRole::appMenu: break;
      case MenuRole::editMenu:
        resolved.push_back(MenuItem::menu(
            "Edit", {roleItem(MenuRole::undo), roleItem(MenuRole::redo), MenuItem::separatorItem(),
                     roleItem(MenuRole::cut), roleItem(MenuRole::copy), roleItem(MenuRole::paste),
                     roleItem(MenuRole::deleteSelection), MenuItem::separatorItem(), roleItem(MenuRole::selectAll)}));
        break;
      case MenuRole::windowMenu:
        resolved.push_back(MenuItem::menu("Window", {roleItem(MenuRole::minimize), roleItem(MenuRole::close)}));
        break;
      // Built from the role alone: a label, accelerator or click set on the incoming item is
      // dropped.
      default: resolved.push_back(roleItem(item.role)); break;
    }
  }
  return resolved;
}

}  // namespace ombrel::shell
