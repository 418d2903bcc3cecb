// The tray icon on Linux: a StatusNotifierItem published over the session
// bus through libayatana-appindicator, with its menu exported alongside.
// The icon is the PNG the back end drew, written into a private folder of
// the user's runtime directory that serves as the item's icon theme path.
// Where no tray host is running, the item falls back to the older
// system-tray protocol through a status icon of our own; with neither, the
// item simply stays unseen.
#include <libayatana-appindicator/app-indicator.h>
#include <stdlib.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

constexpr const char* kIndicatorId = "ombrel";
constexpr const char* kIconName = "ombrel-tray";

// The indicator with its fallback to the older system-tray protocol made
// here. The library's own fallback looks for the item's icon folder in the
// icon theme's search path by walking past the end of that list for as long
// as it reads null words: harmless in most heaps, it ran off the end of
// mapped memory under AddressSanitizer.
struct OmbrelIndicator {
  AppIndicator parent;
};
struct OmbrelIndicatorClass {
  AppIndicatorClass parent;
};
G_DEFINE_TYPE(OmbrelIndicator, ombrel_indicator, APP_INDICATOR_TYPE)

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// Both clicks open the item's menu, as tray hosts do for an item that only
// has a menu.
void popUpMenu(GtkStatusIcon* icon, guint button, guint time, gpointer indicator) {
  GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
  if (menu) gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void activate(GtkStatusIcon* icon, gpointer indicator) { popUpMenu(icon, 0, gtk_get_current_event_time(), indicator); }

GtkStatusIcon* fallBack(AppIndicator* indicator) {
  GCharPtr file(g_strdup_printf("%s/%s.png", app_indicator_get_icon_theme_path(indicator), kIconName));
  GtkStatusIcon* icon = gtk_status_icon_new_from_file(file.get());
  if (const char* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  g_signal_connect(icon, "activate", G_CALLBACK(activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(popUpMenu), indicator);
  gtk_status_icon_set_visible(icon, TRUE);
  return icon;
}

void unfallBack(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void ombrel_indicator_class_init(OmbrelIndicatorClass* type) {
  type->parent.fallback = fallBack;
  type->parent.unfallback = unfallBack;
}

void ombrel_indicator_init(OmbrelIndicator*) {}

// The indicator, its menu and the folder with its icon; UI thread only.
class GtkTray : public Tray {
 public:
  ~GtkTray() override {
    if (indicator_) {
      app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
      indicator_.reset();
    }
    if (menu_) {
      // Destroying ends the menu's use by the toolkit; the reference taken
      // when it was built is ours to drop, and with it the items' actions.
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
    if (!iconFile_.empty()) g_unlink(iconFile_.c_str());
    if (!folder_.empty()) g_rmdir(folder_.c_str());
  }

  Status build(const TrayOptions& options) {
    TRY(writeIcon(options.iconPng));
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    for (const TrayItem& item : options.menu) {
      GtkWidget* entry =
          item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
      if (item.action) {
        auto* action = new std::function<void()>(item.action);
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(onActivate), action,
            [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);

    indicator_ = adopt(
        APP_INDICATOR(g_object_new(ombrel_indicator_get_type(), "id", kIndicatorId, "category", "ApplicationStatus",
                                   "icon-name", kIconName, "icon-theme-path", folder_.c_str(), nullptr)));
    if (!indicator_) return fail("无法创建托盘图标");
    // The item protocol has no tooltip of its own; hosts show the title on hover.
    const std::string& hover = options.tooltip.empty() ? options.title : options.tooltip;
    if (!hover.empty()) app_indicator_set_title(indicator_.get(), hover.c_str());
    app_indicator_set_icon_full(indicator_.get(), kIconName, hover.c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_));
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

 private:
  static void onActivate(GtkMenuItem*, gpointer action) { (*static_cast<std::function<void()>*>(action))(); }

  Status writeIcon(const std::string& png) {
    std::string pattern = std::string(g_get_user_runtime_dir()) + "/ombrel-tray-XXXXXX";
    if (!mkdtemp(pattern.data())) return failErrno();
    folder_ = pattern;
    std::string file = folder_ + "/" + kIconName + ".png";
    GError* error = nullptr;
    if (!g_file_set_contents(file.c_str(), png.data(), gssize(png.size()), &error)) {
      GErrorPtr owned(error);
      return fail(owned ? owned->message : "无法写入托盘图标");
    }
    iconFile_ = file;
    return {};
  }

  GObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;
  std::string folder_;
  std::string iconFile_;
};

}  // namespace

Result<std::unique_ptr<Tray>> GtkShell::createTray(const TrayOptions& options) {
  return runOnUi([&]() -> Result<std::unique_ptr<Tray>> {
    auto tray = std::make_unique<GtkTray>();
    TRY(tray->build(options));
    return std::unique_ptr<Tray>(std::move(tray));
  });
}

void GtkShell::destroyTray(std::unique_ptr<Tray> tray) {
  if (!tray) return;
  std::shared_ptr<Tray> owned(std::move(tray));
  postToUi([owned]() mutable { owned.reset(); });
}

}  // namespace ombrel::shell::gtk
