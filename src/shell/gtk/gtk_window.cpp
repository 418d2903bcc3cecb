/*
 * Runs a top-level GTK window that shows one page of the shell in a WebKit view. The constructor
 * builds the window, wires the signals, starts the page load and shows the window in one go. After
 * that, outside calls such as a new title, hiding or an event for the page are posted to the UI
 * thread, where they are dropped if the window has gone meanwhile. Toolkit signals arrive in
 * static handlers that carry a plain pointer to the object, so those connections must be cut
 * before it dies. Page messages go through the channel, which calls back for window controls.
 */
#include "shell/gtk/gtk_window.h"

#include <algorithm>
#include <cstdlib>

#include "common/log.h"
#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/runtime_script.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

constexpr const char* kChannel = "ovato";
constexpr const char* kLogDomain = "Ombrel";

// Asks three sources in turn, and the first that says dark wins: the toolkit's dark preference,
// the theme's name, then the desktop's colour scheme. When none can be read the answer is light.
bool prefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  GCharPtr themeName(theme);
  if (dark) return true;
  if (themeName) {
    std::string name = themeName.get();
    // Lowercased first, so that "Adwaita-Dark" counts as well as "Adwaita-dark".
    for (auto& c : name) c = g_ascii_tolower(c);
    if (name.size() >= 5 && (name.ends_with("-dark") || name.ends_with(":dark"))) return true;
  }
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  // GSettings aborts the process when asked for a schema or a key that isn't installed, so both
  // are looked up before the settings object is made and read.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return false;
  bool result = false;
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    auto interface = adopt(g_settings_new("org.gnome.desktop.interface"));
    GCharPtr scheme(g_settings_get_string(interface.get(), "color-scheme"));
    result = scheme && std::string(scheme.get()) == "prefer-dark";
  }
  g_settings_schema_unref(schema);
  return result;
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShell& shell, const WindowOptions& options)
    : shell_(shell), channel_(shell, *this, [this](const std::string& action, const std::string& value) {
        return windowControl(action, value);
      }) {
  // Called directly, not through postHere: inside a constructor weak_from_this() is still empty,
  // so posted work would be dropped.
  build(options);
}

GtkShellWindow::~GtkShellWindow() {
  // The toolkit's window may outlive this object only without pointers to it.
  disconnect();
  // The handlers are already cut here, so destroying the window doesn't reach onDestroy and
  // closed_ isn't called. If the toolkit destroyed the window first, the flag is set and the dead
  // widget is left alone.
  if (!destroyed_) {
    destroyed_ = true;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  // The channel, a member, goes after the view that used it.
}

// Reached from onDestroy and again from the destructor; connected_ makes the second call return
// before it touches a window and view that may no longer exist.
void GtkShellWindow::disconnect() {
  if (!connected_) return;
  connected_ = false;
  // The id is zeroed as the timer is removed, so it can't be removed twice.
  if (reloadTimer_) g_source_remove(std::exchange(reloadTimer_, 0));
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(scripts_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(scripts_.get(), kChannel);
}

// Holds a weak reference, so queued work doesn't keep the window alive. Work that comes up after
// the window was destroyed is skipped without notice to the caller, and since it runs later,
// callers capture their arguments by value.
void GtkShellWindow::postHere(std::function<void(GtkShellWindow&)> work) {
  postToUi([weak = weak_from_this(), work = std::move(work)] {
    if (auto self = weak.lock(); self && !self->destroyed_) work(*self);
  });
}

void GtkShellWindow::build(const WindowOptions& options) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  title_ = options.title;
  applyTitle();
  gtk_window_set_default_size(window_, options.width, options.height);
  GdkGeometry hints{};
  hints.min_width = options.minWidth;
  hints.min_height = options.minHeight;
  // The flag names the minimum size alone, so the zeroed fields of the hints are ignored.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // On Linux the desktop's own title bar stays, so the page needs no insets.
  auto insets =
      webkit_user_style_sheet_new(":root{--ovato-titlebar-inset-left:0px;--ovato-titlebar-inset-right:0px}",
                                  WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, insets);
  // The manager took its own reference when the sheet was added; this drops ours, as the script's
  // is dropped below.
  webkit_user_style_sheet_unref(insets);
  auto runtime = webkit_user_script_new(kRuntimeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, runtime);
  webkit_user_script_unref(runtime);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
  // The detail after the colons must match kChannel; if just one of them changes, page messages no
  // longer reach onMessage.
  g_signal_connect(content, "script-message-with-reply-received::ovato", G_CALLBACK(onMessage), this);
  scripts_ = adopt(content);

  // Both properties can be given to a web view only at construction, so the manager has to be
  // ready by now.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.webContext(), "user-content-manager", content, nullptr));

  applyPageSettings(view_);
  // Comes after the shared page settings, so this value is the one that stands.
  webkit_settings_set_javascript_can_access_clipboard(webkit_web_view_get_settings(view_), TRUE);

  GdkRGBA background;
  const std::string& colour = prefersDark() ? options.backgroundDark : options.backgroundLight;
  // An empty or unreadable colour leaves the view's default background, and the unset struct is
  // never used.
  if (!colour.empty() && gdk_rgba_parse(&background, colour.c_str()))
    webkit_web_view_set_background_color(view_, &background);

  // Each handler gets this as its data, and disconnect() finds them by that pointer. A connection
  // made with other data would stay behind when the object goes.
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(onTitleNotify), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onPageEnded), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(onDragMotion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(onDragLeave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(onDragDrop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(onDragDataReceived), this);
  connected_ = true;

  // The menu bar, once set, goes above the page in the same box.
  content_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(content_, GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(content_));
  pageUrl_ = shell_.pageURL(options.page);
  // Recorded before the load starts, so it is in place when the view's signals begin to arrive.
  expectedLoad_ = pageUrl_;
  webkit_web_view_load_uri(view_, expectedLoad_.c_str());
  // The window belongs to the application before it is first shown: only
  // then does it carry the application identifier (the X11 property, the
  // Wayland app id) by which docks and task switchers match it to the
  // desktop entry and its icon.
  gtk_window_set_application(window_, shell_.application());
  gtk_widget_show_all(GTK_WIDGET(window_));
  visible_ = true;
}

// --- Title, showing and hiding ---

void GtkShellWindow::applyTitle() {
  // The mark is added only for display: title_ "Notes" shows as "*Notes" while edited, and
  // clearing the flag brings back "Notes".
  std::string shown = (edited_ ? "*" : "") + title_;
  gtk_window_set_title(window_, shown.c_str());
}

void GtkShellWindow::setTitle(const std::string& title) {
  postHere([title](GtkShellWindow& win) {
    win.title_ = title;
    win.applyTitle();
  });
}

void GtkShellWindow::setEdited(bool edited) {
  postHere([edited](GtkShellWindow& win) {
    if (win.edited_ == edited) return;
    win.edited_ = edited;
    win.applyTitle();
  });
}

void GtkShellWindow::show() {
  postHere([](GtkShellWindow& win) {
    gtk_widget_show(GTK_WIDGET(win.window_));
    win.visible_ = true;
  });
}

void GtkShellWindow::restore() {
  postHere([](GtkShellWindow& win) { gtk_window_deiconify(win.window_); });
}

void GtkShellWindow::focus() {
  postHere([](GtkShellWindow& win) { gtk_window_present(win.window_); });
}

void GtkShellWindow::hide() {
  postHere([](GtkShellWindow& win) {
    gtk_widget_hide(GTK_WIDGET(win.window_));
    win.visible_ = false;
  });
}

void GtkShellWindow::requestClose() {
  // Acts like the title bar's close button: it raises the delete event, so closeRequest_ can still
  // refuse.
  postHere([](GtkShellWindow& win) { gtk_window_close(win.window_); });
}

gboolean GtkShellWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  // TRUE keeps the window open, FALSE lets the toolkit destroy it, which leads to onDestroy.
  // Without a closeRequest_ listener the window closes.
  return win->closeRequest_ && !win->closeRequest_() ? TRUE : FALSE;
}

void GtkShellWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  // Set first, so that work still queued by postHere is skipped from here on.
  win->destroyed_ = true;
  win->visible_ = false;
  win->channel_.close();
  // Nothing the toolkit does with the dying window reaches this object again.
  win->disconnect();
  // Comes last, when the flags, the channel and the handlers are settled, so the listener meets a
  // window that is fully closed.
  if (win->closed_) win->closed_();
}

gboolean GtkShellWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  // Taken from the event, so changes made by the window manager or the user are followed too, not
  // just our own.
  win->minimised_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  win->maximised_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  win->fullScreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void GtkShellWindow::onTitleNotify(GObject*, GParamSpec*, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  const char* title = webkit_web_view_get_title(win->view_);
  std::string text = title ? title : "";
  // A refusal by titleChange_ keeps the former title; a page without a title is passed on as an
  // empty string.
  if (win->titleChange_ && !win->titleChange_(text)) return;
  win->title_ = text;
  win->applyTitle();
}

// --- Page messages, window controls and events ---

gboolean GtkShellWindow::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  static_cast<GtkShellWindow*>(self)->channel_.receive(message, reply);
  // TRUE tells WebKit the message is handled and that the channel sees to the reply.
  return TRUE;
}

// Called by the channel for the page's window requests. The result stays null except for
// "isMaximized", and an unknown action changes nothing.
Json GtkShellWindow::windowControl(const std::string& action, const std::string& value) {
  Json result = nullptr;
  if (action == "minimize") {
    gtk_window_iconify(window_);
  } else if (action == "maximize") {
    gtk_window_maximize(window_);
  } else if (action == "unmaximize") {
    gtk_window_unmaximize(window_);
  } else if (action == "toggleMaximize") {
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  } else if (action == "isMaximized") {
    // The toolkit's boolean is an int; without the cast the page would get 1 instead of true.
    result = static_cast<bool>(gtk_window_is_maximized(window_));
  } else if (action == "toggleFullScreen") {
    if (fullScreen_) gtk_window_unfullscreen(window_);
    else gtk_window_fullscreen(window_);
  } else if (action == "close") {
    requestClose();
  } else if (action == "setTitle") {
    // A title asked for by the page must pass titleChange_, unlike one set through setTitle().
    if (!titleChange_ || titleChange_(value)) {
      title_ = value;
      applyTitle();
    }
  }
  return result;
}

// Success means the event was queued, not that the page got it: if the window is destroyed before
// the posted work runs, the event is dropped.
Status GtkShellWindow::emit(const std::string& event, Json payload) {
  if (destroyed_) return fail("窗口已关闭");
  // With G_MESSAGES_DEBUG=Ombrel the moment each event leaves the back end
  // is logged, so that its way to the page can be timed.
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "event %s sent", event.c_str());
  postHere([event, payload = std::move(payload)](GtkShellWindow& win) mutable {
    win.channel_.push(event, std::move(payload));
  });
  return {};
}

}  // namespace ombrel::shell::gtk
