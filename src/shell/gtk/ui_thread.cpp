/*
 * Remembers one thread id and queues closures on GLib's default main context; before markUiThread
 * has run, onUiThread is false for every thread.
 */
#include "shell/gtk/ui_thread.h"

#include <glib.h>

#include <thread>

namespace ombrel::shell::gtk {
namespace {

std::thread::id uiThread;

gboolean runPosted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void deletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void markUiThread() { uiThread = std::this_thread::get_id(); }

bool onUiThread() { return std::this_thread::get_id() == uiThread; }

void postToUi(std::function<void()> work) {
  // The closure is freed by the destroy callback, so it is released even if its source is removed
  // before running.
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new std::function<void()>(std::move(work)), deletePosted);
}

}  // namespace ombrel::shell::gtk
