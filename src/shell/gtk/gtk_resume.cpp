// The system's resume-from-sleep notice: the login manager's
// PrepareForSleep signal on the system bus, whose argument is false when
// the machine wakes up. Without a system bus there is no notice.
#include <gio/gio.h>

#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

void onSleepSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                   gpointer data) {
  gboolean sleeping = TRUE;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  g_variant_get(parameters, "(b)", &sleeping);
  if (!sleeping) (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

void GtkShell::onResume(std::function<void()> listener) {
  postToUi([listener = std::move(listener)]() mutable {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    GErrorPtr owned(error);
    if (!bus) return;
    // The subscription lasts for the whole run, like the connection.
    auto* kept = new std::function<void()>(std::move(listener));
    g_dbus_connection_signal_subscribe(bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager",
                                       "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       onSleepSignal, kept,
                                       [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  });
}

}  // namespace ombrel::shell::gtk
