// The update window on GTK and WebKitGTK: a small window of fixed size with
// its own web view, content manager and message channel, in the shell's
// web context. Its page comes from update_page.h and is the only thing it
// ever loads; navigation is refused, and a link the user clicks leaves
// through the default URL handler when it is https, http or mailto.
//
// The page's messages: "watch" (the current view, built as a string in the
// message's own script context while it is handled), "wait" (answered with
// a plain number once a view newer than the one the page has seen was
// published, like the reader window's wake-ups), "fit", "respond" (passed to the updater with this window as
// the caller) and "open" (a link). Everything here runs on the UI thread;
// the public methods post to it. The object is deleted on the UI thread.
#include <gio/gio.h>

#include <cstdlib>

#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/update_page.h"

namespace ombrel::shell::gtk {
namespace {

constexpr const char* kIconResource = "/local/ombrel/markdown/icons/64x64/apps/local.ombrel.markdown.png";

std::string iconDataUrl() {
  GBytes* bytes = g_resources_lookup_data(kIconResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
  GCharPtr encoded(g_base64_encode(data, size));
  g_bytes_unref(bytes);
  return std::string("data:image/png;base64,") + encoded.get();
}

bool darkMode() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

bool linkAllowed(const std::string& url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

// The message's arguments as JSON; an empty array when there are none.
nlohmann::json argumentsOf(JSCValue* message) {
  if (!jsc_value_object_has_property(message, "args")) return nlohmann::json::array();
  auto args = adopt(jsc_value_object_get_property(message, "args"));
  GCharPtr text(jsc_value_to_json(args.get(), 0));
  return text ? nlohmann::json::parse(text.get(), nullptr, false) : nlohmann::json::array();
}

class GtkUpdateWindow : public UpdateWindow, public std::enable_shared_from_this<GtkUpdateWindow> {
 public:
  GtkUpdateWindow(GtkShell& shell, UpdateWindowListeners listeners) : shell_(shell), listeners_(std::move(listeners)) {}
  ~GtkUpdateWindow() override { destroy(); }

  void build(const UpdateWindowOptions& options);

  void show(bool focus) override {
    postHere([focus](GtkUpdateWindow& w) {
      if (!w.loaded_) {
        w.pendingShow_ = true;
        w.pendingFocus_ = w.pendingFocus_ || focus;
        return;
      }
      w.present(focus);
    });
  }
  void resize(int width, int height, bool centre) override {
    postHere([width, height, centre](GtkUpdateWindow& w) {
      gtk_widget_set_size_request(GTK_WIDGET(w.view_), width, height);
      gtk_window_resize(w.window_, width, height);
      if (centre) w.centre(width, height);
    });
  }
  void publish(const nlohmann::json& view) override {
    postHere([view](GtkUpdateWindow& w) {
      w.view_json_ = view;
      ++w.version_;
      if (w.waiting_) {
        WebKitScriptMessageReply* reply = std::exchange(w.waiting_, nullptr);
        w.wake(reply, static_cast<double>(w.version_));
        webkit_script_message_reply_unref(reply);
      }
    });
  }
  void close() override {
    postHere([](GtkUpdateWindow& w) { w.destroy(); });
  }

 private:
  void postHere(std::function<void(GtkUpdateWindow&)> work) {
    postToUi([weak = weak_from_this(), work = std::move(work)] {
      if (auto self = weak.lock(); self && self->window_) work(*self);
    });
  }
  void present(bool focus);
  void centre(int width, int height);
  void destroy();
  void wake(WebKitScriptMessageReply* reply, double value) {
    auto number = adopt(jsc_value_new_number(wakeValues_.get(), value));
    webkit_script_message_reply_return_value(reply, number.get());
  }

  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);

  GtkShell& shell_;
  UpdateWindowListeners listeners_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> scripts_;
  GObjectPtr<JSCContext> wakeValues_;
  WebKitScriptMessageReply* waiting_ = nullptr;
  nlohmann::json view_json_;
  uint64_t version_ = 0;
  bool loaded_ = false;
  bool pendingShow_ = false;
  bool pendingFocus_ = false;
};

void GtkUpdateWindow::build(const UpdateWindowOptions& options) {
  view_json_ = options.view;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options.title.c_str());
  // A dialog-like window: fixed size, no maximising, no full screen.
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kUpdateChannel, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kUpdateChannel).c_str(),
                   G_CALLBACK(onMessage), this);
  scripts_ = adopt(content);
  wakeValues_ = adopt(jsc_context_new());

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.webContext(), "user-content-manager", content, nullptr));
  applyPageSettings(view_);
  const bool dark = darkMode();
  GdkRGBA background;
  gdk_rgba_parse(&background, dark ? "#1e1e1e" : "#ffffff");
  webkit_web_view_set_background_color(view_, &background);

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);

  gtk_widget_set_size_request(GTK_WIDGET(view_), options.width, options.height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // Keys go to the page, whose buttons answer them.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  std::string page = updatePageHtml(options.texts, options.view,
                                    options.iconDataUrl.empty() ? iconDataUrl() : options.iconDataUrl, dark);
  webkit_web_view_load_html(view_, page.c_str(), "about:blank");
}

void GtkUpdateWindow::present(bool focus) {
  if (focus) {
    gtk_window_set_focus_on_map(window_, TRUE);
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present(window_);
  } else if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

void GtkUpdateWindow::centre(int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor =
      surface ? gdk_display_get_monitor_at_window(display, surface) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void GtkUpdateWindow::destroy() {
  if (!window_) return;
  if (waiting_) {
    webkit_script_message_reply_return_error_message(waiting_, "closed");
    webkit_script_message_reply_unref(std::exchange(waiting_, nullptr));
  }
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(scripts_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(scripts_.get(), kUpdateChannel);
  gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
  view_ = nullptr;
}

gboolean GtkUpdateWindow::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self) {
  auto* w = static_cast<GtkUpdateWindow*>(self);
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "invalid message");
    return TRUE;
  }
  const std::string op = textProperty(message, "op");
  nlohmann::json args = argumentsOf(message);
  if (op == "wait") {
    // Seen an older view already: answer at once; otherwise wait for the next.
    if (w->waiting_) {
      webkit_script_message_reply_return_error_message(w->waiting_, "superseded");
      webkit_script_message_reply_unref(std::exchange(w->waiting_, nullptr));
    }
    double seen = args.is_array() && !args.empty() && args[0].is_number() ? args[0].get<double>() : 0;
    if (static_cast<double>(w->version_) > seen) w->wake(reply, static_cast<double>(w->version_));
    else w->waiting_ = webkit_script_message_reply_ref(reply);
    return TRUE;
  }
  if (op == "open") {
    std::string url = args.is_array() && !args.empty() && args[0].is_string() ? args[0].get<std::string>() : "";
    if (linkAllowed(url)) {
      GtkShell& shell = w->shell_;
      shell.spawn([&shell, url] { (void)shell.openURL(url); });
    }
    webkit_script_message_reply_return_value(reply, adopt(jsc_value_new_null(context)).get());
    return TRUE;
  }
  if (!w->listeners_.call) {
    webkit_script_message_reply_return_error_message(reply, "only the update window may call the updater");
    return TRUE;
  }
  Result<nlohmann::json> result = w->listeners_.call(w, op, args);
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().text().c_str());
    return TRUE;
  }
  // The view goes to the page as JSON text, made in this message's context,
  // with the number of views published so far.
  std::string text =
      op == "watch" ? nlohmann::json{{"version", w->version_}, {"view", std::move(*result)}}.dump() : std::string();
  auto value = op == "watch" ? adopt(jsc_value_new_string(context, text.c_str())) : adopt(jsc_value_new_null(context));
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

gboolean GtkUpdateWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer self) {
  auto* w = static_cast<GtkUpdateWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = request ? webkit_uri_request_get_uri(request) : "";
  // The page's own load is the one navigation ever allowed.
  if (!w->loaded_ && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri == "about:blank") return FALSE;
  if (webkit_navigation_action_is_user_gesture(action) &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && linkAllowed(uri)) {
    GtkShell& shell = w->shell_;
    shell.spawn([&shell, uri] { (void)shell.openURL(uri); });
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkUpdateWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<GtkUpdateWindow*>(self);
  if (event != WEBKIT_LOAD_FINISHED || w->loaded_) return;
  w->loaded_ = true;
  if (w->pendingShow_) w->present(w->pendingFocus_);
}

gboolean GtkUpdateWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkUpdateWindow*>(self);
  auto closed = w->listeners_.closed;
  w->destroy();
  if (closed) closed(w);
  return TRUE;
}

gboolean GtkUpdateWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                        gpointer) {
  // Over the notes and the detail line (the page lets the menu through only
  // there): copying and selecting, nothing that navigates or reloads.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    switch (webkit_context_menu_item_get_stock_action(entry)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: break;
      default: webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

std::shared_ptr<UpdateWindow> GtkShell::createUpdateWindow(const UpdateWindowOptions& options,
                                                           UpdateWindowListeners listeners) {
  return runOnUi([this, &options, &listeners]() -> std::shared_ptr<UpdateWindow> {
    // Deleted on the UI thread, wherever its last holder lets go.
    std::shared_ptr<GtkUpdateWindow> window(new GtkUpdateWindow(*this, std::move(listeners)),
                                            [](GtkUpdateWindow* w) { postToUi([w] { delete w; }); });
    window->build(options);
    return window;
  });
}

}  // namespace ombrel::shell::gtk
