// Showing a file in its folder: the desktop's file manager is asked over
// the session bus, through the freedesktop FileManager1 interface, to open
// the folder with the file selected. Where no file manager answers there
// (no session bus, none installed), the folder itself is opened with the
// default handler instead.
#include <gio/gio.h>

#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_shell.h"

namespace ombrel::shell::gtk {
namespace {

// How long the file manager may take to start and answer.
constexpr int kFileManagerTimeoutMs = 10000;

bool showItem(const std::string& uri) {
  GError* error = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  GErrorPtr busError(error);
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &error);
  GErrorPtr callError(error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

Result<std::string> fileURI(const std::string& path) {
  GError* error = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  GErrorPtr owned(error);
  if (!uri) return fail(owned ? owned->message : path);
  return std::string(uri.get());
}

}  // namespace

Status GtkShell::showInFolder(const std::string& path) {
  if (showItem(TRY(fileURI(path)))) return {};
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  return openURL(TRY(fileURI(folder.get())));
}

}  // namespace ombrel::shell::gtk
