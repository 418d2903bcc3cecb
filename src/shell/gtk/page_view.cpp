#include "shell/gtk/page_view.h"

#include <cstdlib>

namespace ombrel::shell::gtk {

bool pageInspectable() {
  // Read on the UI thread; nothing in the program changes its environment.
  // NOLINTBEGIN(concurrency-mt-unsafe)
  return std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr || std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  // NOLINTEND(concurrency-mt-unsafe)
}

void applyPageSettings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The page is a document: text, images and a few diagrams, laid out once
  // and then scrolled. Composited drawing buys nothing for it and, without a
  // GPU (virtual machines, remote desktops, older laptops), costs several
  // CPU seconds per document in software compositing; drawing directly
  // costs a fraction of that on every machine.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, pageInspectable());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, pageInspectable());
}

void choosePageDrawing() {
  // Overlay scroll bars fade in and out by animation, and every frame of the
  // fade redraws the page: seconds of CPU after a document is shown and
  // after every scroll. Classic scroll bars are drawn once.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
}

void chooseEngineEnvironment() {
  // The engine's system memory monitor wakes the UI process every five
  // seconds, for as long as the program runs, to read the system's memory
  // figures a byte at a time: a reader left open beside other work would
  // never be idle. The web process still watches its own footprint and
  // frees its caches when it grows too large. A value the user set is kept.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
}

}  // namespace ombrel::shell::gtk
