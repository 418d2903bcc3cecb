// The window's menu bar on GTK: a GtkMenuBar above the page whose
// accelerators live in an accel group of the window. GTK offers a key to
// the window's accelerators before the focused widget sees it, so a
// shortcut reaches the menu even while the page's editor has focus, and a
// key taken by the menu never reaches the page. The standard roles act on
// this window and, for editing and zoom, on its page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cctype>
#include <functional>
#include <vector>

#include "shell/accelerator.h"
#include "shell/gtk/gtk_window.h"

namespace ombrel::shell::gtk {
namespace {

// Page zoom steps; "Actual Size" is 1.
constexpr std::array<double, 13> kZoomSteps = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

double nextZoom(double current, bool larger) {
  if (larger) {
    for (double step : kZoomSteps)
      if (step > current + 0.001) return step;
    return kZoomSteps.back();
  }
  for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step)
    if (*step < current - 0.001) return *step;
  return kZoomSteps.front();
}

// Runs the action an item was connected with; the action is freed with the item.
void connectActivate(GtkWidget* item, std::function<void()> action) {
  auto* stored = new std::function<void()>(std::move(action));
  g_signal_connect_data(
      item, "activate",
      G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), stored,
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
}

// Further keys that stand for an accelerator's key, the way people press
// them: "Plus" is also "=", the same key without Shift, and the keypad's
// plus; "-" and "0" also the keypad's minus and 0. They act like the key
// itself and are not shown in the menu.
std::vector<guint> aliasKeys(guint key) {
  switch (key) {
    case GDK_KEY_plus: return {GDK_KEY_equal, GDK_KEY_KP_Add};
    case GDK_KEY_minus: return {GDK_KEY_KP_Subtract};
    case GDK_KEY_0: return {GDK_KEY_KP_0};
    default: return {};
  }
}

void addAccelerator(GtkWidget* item, GtkAccelGroup* group, const std::string& text) {
  if (text.empty()) return;
  auto parsed = parseAccelerator(text);
  if (!parsed) return;
  guint key = 0;
  if (parsed->key == "Plus") key = GDK_KEY_plus;
  else if (parsed->key.size() == 1)
    key = gdk_unicode_to_keyval(std::tolower(static_cast<unsigned char>(parsed->key[0])));
  else key = gdk_keyval_from_name(parsed->key.c_str());
  int modifiers = (parsed->control ? GDK_CONTROL_MASK : 0) | (parsed->shift ? GDK_SHIFT_MASK : 0) |
                  (parsed->alt ? GDK_MOD1_MASK : 0);
  auto mask = static_cast<GdkModifierType>(modifiers);
  if (key == 0 || key == GDK_KEY_VoidSymbol || !gtk_accelerator_valid(key, mask)) return;
  gtk_widget_add_accelerator(item, "activate", group, key, mask, GTK_ACCEL_VISIBLE);
  for (guint alias : aliasKeys(key)) gtk_widget_add_accelerator(item, "activate", group, alias, mask, GtkAccelFlags(0));
}

GtkWidget* buildMenu(GtkShellWindow* window, const std::vector<MenuItem>& items, GtkAccelGroup* group, bool bar) {
  GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
  if (!bar) gtk_menu_set_accel_group(GTK_MENU(shell), group);
  for (const MenuItem& item : items) {
    GtkWidget* widget = nullptr;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.label.c_str());
      if (!item.submenu.empty()) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildMenu(window, item.submenu, group, false));
      } else if (item.role != MenuRole::none) {
        connectActivate(widget, [window, role = item.role] { window->performRole(role); });
      } else if (item.click) {
        connectActivate(widget, item.click);
      }
      addAccelerator(widget, group, item.accelerator);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
  return shell;
}

}  // namespace

void GtkShellWindow::setMenuBar(const std::vector<MenuItem>& items) {
  if (destroyed_) return;
  if (menuBar_) gtk_widget_destroy(menuBar_);
  if (accelerators_) gtk_window_remove_accel_group(window_, accelerators_.get());
  accelerators_ = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window_, accelerators_.get());
  menuBar_ = buildMenu(this, items, accelerators_.get(), true);
  gtk_box_pack_start(content_, menuBar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(content_, menuBar_, 0);
  gtk_widget_show_all(menuBar_);
}

void GtkShellWindow::performRole(MenuRole role) {
  if (destroyed_) return;
  auto edit = [this](const char* command) { webkit_web_view_execute_editing_command(view_, command); };
  switch (role) {
    case MenuRole::close: requestClose(); break;
    case MenuRole::minimize: gtk_window_iconify(window_); break;
    case MenuRole::undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuRole::redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuRole::cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuRole::copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuRole::paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuRole::deleteSelection: edit("Delete"); break;
    case MenuRole::selectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuRole::resetZoom: webkit_web_view_set_zoom_level(view_, 1.0); break;
    case MenuRole::zoomIn:
      webkit_web_view_set_zoom_level(view_, nextZoom(webkit_web_view_get_zoom_level(view_), true));
      break;
    case MenuRole::zoomOut:
      webkit_web_view_set_zoom_level(view_, nextZoom(webkit_web_view_get_zoom_level(view_), false));
      break;
    case MenuRole::toggleFullScreen:
      if (fullScreen_) gtk_window_unfullscreen(window_);
      else gtk_window_fullscreen(window_);
      break;
    default: break;
  }
}

}  // namespace ombrel::shell::gtk
