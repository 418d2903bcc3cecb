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

// Results waiting to be fetched: within 64 MiB and 256 results.
constexpr size_t kResultBytes = 64u << 20;
constexpr size_t kResultCount = 256;
constexpr const char* kChannel = "ovato";
// A page that keeps ending is loaded again at most this often, so that it
// cannot keep the machine busy; a reload that comes sooner waits its turn.
constexpr gint64 kReloadSpacing = 10 * G_USEC_PER_SEC;
constexpr const char* kLogDomain = "Ombrel";

// A JSON value as a value of the page's script world, in the context of the
// message being handled (see gtk_window.h). Answers carry such values into
// the page whole, so that the page parses nothing and large texts cross as
// strings rather than as JSON to be read again.
GObjectPtr<JSCValue> scriptValue(JSCContext* context, const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean:
      return adopt(jsc_value_new_boolean(context, json.get<bool>()));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return adopt(jsc_value_new_number(context, json.get<double>()));
    case Json::value_t::string: {
      const auto& text = json.get_ref<const std::string&>();
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      auto value = adopt(jsc_value_new_string_from_bytes(context, bytes));
      g_bytes_unref(bytes);
      return value;
    }
    case Json::value_t::array: {
      auto array = adopt(jsc_value_new_array(context, G_TYPE_NONE));
      guint index = 0;
      for (const auto& item : json)
        jsc_value_object_set_property_at_index(array.get(), index++, scriptValue(context, item).get());
      return array;
    }
    case Json::value_t::object: {
      auto object = adopt(jsc_value_new_object(context, nullptr, nullptr));
      for (const auto& [key, item] : json.items())
        jsc_value_object_set_property(object.get(), key.c_str(), scriptValue(context, item).get());
      return object;
    }
    default:
      return adopt(jsc_value_new_null(context));
  }
}

Json success(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json failure(const Error& error) { return Json{{"ok", false}, {"error", error.text()}}; }

// Answers a message of the page while it is handled, in its own context.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Json& value) {
  webkit_script_message_reply_return_value(reply, scriptValue(context, value).get());
}

bool prefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  GCharPtr themeName(theme);
  if (dark) return true;
  if (themeName) {
    std::string name = themeName.get();
    for (auto& c : name) c = g_ascii_tolower(c);
    if (name.size() >= 5 && (name.ends_with("-dark") || name.ends_with(":dark"))) return true;
  }
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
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
    : shell_(shell) {
  build(options);
}

GtkShellWindow::~GtkShellWindow() {
  // The toolkit's window may outlive this object only without pointers to it.
  disconnect();
  if (!destroyed_) {
    destroyed_ = true;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (waiting_) webkit_script_message_reply_unref(std::exchange(waiting_, nullptr));
  // Released after the view that used it is gone.
  wakeValues_.reset();
}

void GtkShellWindow::disconnect() {
  if (!connected_) return;
  connected_ = false;
  if (reloadTimer_) g_source_remove(std::exchange(reloadTimer_, 0));
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(scripts_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(scripts_.get(), kChannel);
}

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
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // On Linux the desktop's own title bar stays, so the page needs no insets.
  auto insets = webkit_user_style_sheet_new(
      ":root{--ovato-titlebar-inset-left:0px;--ovato-titlebar-inset-right:0px}", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, insets);
  webkit_user_style_sheet_unref(insets);
  auto runtime = webkit_user_script_new(kRuntimeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, runtime);
  webkit_user_script_unref(runtime);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::ovato", G_CALLBACK(onMessage), this);
  scripts_ = adopt(content);
  wakeValues_ = adopt(jsc_context_new());

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.webContext(),
                                       "user-content-manager", content, nullptr));

  applyPageSettings(view_);
  webkit_settings_set_javascript_can_access_clipboard(webkit_web_view_get_settings(view_), TRUE);

  GdkRGBA background;
  const std::string& colour = prefersDark() ? options.backgroundDark : options.backgroundLight;
  if (!colour.empty() && gdk_rgba_parse(&background, colour.c_str())) webkit_web_view_set_background_color(view_, &background);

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
  postHere([](GtkShellWindow& win) { gtk_window_close(win.window_); });
}

gboolean GtkShellWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  return win->closeRequest_ && !win->closeRequest_() ? TRUE : FALSE;
}

void GtkShellWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  win->destroyed_ = true;
  win->visible_ = false;
  win->held_.clear();
  win->pageReplaced();
  win->dropWaiting();
  // Nothing the toolkit does with the dying window reaches this object again.
  win->disconnect();
  if (win->closed_) win->closed_();
}

gboolean GtkShellWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  win->minimised_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  win->maximised_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  win->fullScreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void GtkShellWindow::onTitleNotify(GObject*, GParamSpec*, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  const char* title = webkit_web_view_get_title(win->view_);
  std::string text = title ? title : "";
  if (win->titleChange_ && !win->titleChange_(text)) return;
  win->title_ = text;
  win->applyTitle();
}

// --- Navigation ---

gboolean GtkShellWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is downloaded or shown that the view cannot display itself.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string url = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    if (kind == WEBKIT_NAVIGATION_TYPE_RELOAD || kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return FALSE;
    if (!win->expectedLoad_.empty() && url == win->expectedLoad_) {
      win->expectedLoad_.clear();
      return FALSE;
    }
    // Empty documents that scripts create for their own use never leave the page.
    if (url == "about:blank" || url == "about:srcdoc") return FALSE;
    if (win->navigation_ && !win->navigation_(url)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // A new window is never opened; its address is offered like any other.
  if (win->navigation_) win->navigation_(url);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkShellWindow::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkShellWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Only a load that replaces the page ends the old page's requests: a load
  // that starts and then fails leaves the old page, still asking, in place.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShellWindow*>(self)->pageReplaced();
}

gboolean GtkShellWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError*, gpointer) {
  // A load that fails before it replaced the page keeps the page as it was
  // instead of showing the toolkit's error page in its place.
  return event == WEBKIT_LOAD_STARTED ? TRUE : FALSE;
}

void GtkShellWindow::pageReplaced() {
  dropWaiting();
  results_.clear();
  resultBytes_ = 0;
}

void GtkShellWindow::onPageEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || win->destroyed_) return;
  logLine(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "page: its process ran out of memory"
                                                            : "page: its process ended unexpectedly");
  // The standing request and the unfetched results died with the page;
  // events are held for the next one.
  win->pageReplaced();
  if (win->pageLost_) win->pageLost_();
  // The page always comes back: at once, or when its turn comes if it
  // ended again soon after the last reload.
  if (win->reloadTimer_) return;
  const gint64 now = g_get_monotonic_time();
  const gint64 due = win->lastRecovery_ == 0 ? now : win->lastRecovery_ + kReloadSpacing;
  if (due <= now) {
    // Loaded once the view has taken in that its process is gone.
    win->postHere([](GtkShellWindow& self) { self.reloadPage(); });
    return;
  }
  win->reloadTimer_ = g_timeout_add(static_cast<guint>((due - now) / 1000) + 1, [](gpointer data) -> gboolean {
    auto* self = static_cast<GtkShellWindow*>(data);
    self->reloadTimer_ = 0;
    self->reloadPage();
    return G_SOURCE_REMOVE;
  }, win);
}

void GtkShellWindow::reloadPage() {
  if (destroyed_) return;
  lastRecovery_ = g_get_monotonic_time();
  expectedLoad_ = pageUrl_;
  webkit_web_view_load_uri(view_, pageUrl_.c_str());
}

gboolean GtkShellWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer) {
  // The page is an application, not a web page: no navigation or download items.
  static constexpr WebKitContextMenuAction kRemoved[] = {
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK};
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
    for (auto removed : kRemoved)
      if (action == removed) {
        webkit_context_menu_remove(menu, entry);
        break;
      }
  }
  g_list_free(items);
  return FALSE;
}

// --- File drops from other programs ---

bool GtkShellWindow::externalFileDrag(GtkWidget* widget, GdkDragContext* context) const {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  (void)widget;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uriList) return true;
  return false;
}

gboolean GtkShellWindow::onDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (!win->externalFileDrag(widget, context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void GtkShellWindow::onDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (win->externalFileDrag(widget, context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean GtkShellWindow::onDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (!win->externalFileDrag(widget, context)) return FALSE;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void GtkShellWindow::onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                        guint, guint time, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (!win->externalFileDrag(widget, context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
      if (path) paths.emplace_back(path.get());
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty() && win->drop_) win->drop_(paths);
}

// --- Page calls, window controls and events ---

namespace {

// The text of one property of a message from the page; empty when absent.
std::string textProperty(JSCValue* message, const char* name) {
  if (!jsc_value_object_has_property(message, name)) return {};
  auto property = adopt(jsc_value_object_get_property(message, name));
  if (!jsc_value_is_string(property.get())) return {};
  GCharPtr text(jsc_value_to_string(property.get()));
  return text ? text.get() : "";
}

}  // namespace

gboolean GtkShellWindow::onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  // The message's context serves this handler only and is never kept.
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_object(message)) {
    answer(reply, context, failure(Error::message("无效的页面消息")));
    return TRUE;
  }
  if (jsc_value_object_has_property(message, "next")) {
    win->awaitEvent(reply, context);
    return TRUE;
  }
  if (jsc_value_object_has_property(message, "take")) {
    auto ticket = adopt(jsc_value_object_get_property(message, "take"));
    win->takeResult(jsc_value_is_number(ticket.get()) ? jsc_value_to_double(ticket.get()) : 0, reply, context);
    return TRUE;
  }
  if (std::string action = textProperty(message, "window"); !action.empty()) {
    std::string value = textProperty(message, "value");
    win->windowControl(action, value, reply, context);
    return TRUE;
  }
  std::string called = textProperty(message, "call");
  const Method* method = win->shell_.method(called);
  if (!method) {
    answer(reply, context, failure(Error::message("未知的调用：" + called)));
    return TRUE;
  }
  win->runCall(method, textProperty(message, "args"), reply);
  return TRUE;
}

void GtkShellWindow::runCall(const Method* method, std::string arguments, WebKitScriptMessageReply* reply) {
  // The reply is let go of on the UI thread only: it travels with the work
  // and then with the result, never shared between the two.
  auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                        webkit_script_message_reply_unref);
  // Each call runs on a worker of the shell's pool, its arguments read there
  // too; the UI thread never waits for it. Its result comes back to the UI
  // thread as JSON, to be kept for the page.
  auto task = [method, arguments = std::move(arguments), held, weak = weak_from_this(), window = this]() mutable {
    Json args = Json::parse(arguments, nullptr, false);
    Result<Json> result = args.is_array() ? (*method)(args, CallContext{window}) : fail("调用参数无效");
    Json envelope = result ? success(std::move(*result)) : failure(result.error());
    postToUi([held = std::move(held), weak, envelope = std::move(envelope)]() mutable {
      if (auto self = weak.lock(); self && !self->destroyed_) self->callAnswered(held.get(), std::move(envelope));
    });
  };
  if (!shell_.calls().submit(std::move(task))) {
    // Refused (too much queued, or no thread to be had): the page hears so.
    webkit_script_message_reply_return_error_message(reply, "后台任务过多，请稍后重试");
  }
}

void GtkShellWindow::callAnswered(WebKitScriptMessageReply* reply, Json envelope) {
  const uint64_t ticket = nextTicket_++;
  resultBytes_ += jsonFootprint(envelope);
  results_.emplace(ticket, std::move(envelope));
  // A page that never fetches its results cannot make them pile up: the
  // oldest go, and fetching one of them fails.
  while (results_.size() > 1 && (resultBytes_ > kResultBytes || results_.size() > kResultCount)) {
    resultBytes_ -= jsonFootprint(results_.begin()->second);
    results_.erase(results_.begin());
  }
  wake(reply, static_cast<double>(ticket));
}

void GtkShellWindow::takeResult(double ticket, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto found = ticket >= 1 ? results_.find(static_cast<uint64_t>(ticket)) : results_.end();
  if (found == results_.end()) {
    answer(reply, context, failure(Error::message("调用结果已失效，请重试")));
    return;
  }
  Json envelope = std::move(found->second);
  resultBytes_ -= std::min(resultBytes_, jsonFootprint(envelope));
  results_.erase(found);
  answer(reply, context, envelope);
}

void GtkShellWindow::wake(WebKitScriptMessageReply* reply, double value) {
  // A number belongs to no context: whichever context WebKit writes it
  // through reads it the same.
  auto flag = adopt(jsc_value_new_number(wakeValues_.get(), value));
  webkit_script_message_reply_return_value(reply, flag.get());
}

void GtkShellWindow::windowControl(const std::string& action, const std::string& value,
                                   WebKitScriptMessageReply* reply, JSCContext* context) {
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
    result = static_cast<bool>(gtk_window_is_maximized(window_));
  } else if (action == "toggleFullScreen") {
    if (fullScreen_) gtk_window_unfullscreen(window_);
    else gtk_window_fullscreen(window_);
  } else if (action == "close") {
    requestClose();
  } else if (action == "setTitle") {
    if (!titleChange_ || titleChange_(value)) {
      title_ = value;
      applyTitle();
    }
  }
  answer(reply, context, success(std::move(result)));
}

Status GtkShellWindow::emit(const std::string& event, Json payload) {
  if (destroyed_) return fail("窗口已关闭");
  // With G_MESSAGES_DEBUG=Ombrel the moment each event leaves the back end
  // is logged, so that its way to the page can be timed.
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "event %s sent", event.c_str());
  postHere([event, payload = std::move(payload)](GtkShellWindow& win) mutable {
    win.held_.push(event, std::move(payload));
    // The waiting page is woken and fetches the event with its next request.
    if (win.waiting_) {
      WebKitScriptMessageReply* reply = std::exchange(win.waiting_, nullptr);
      win.wake(reply, 1);
      webkit_script_message_reply_unref(reply);
    }
  });
  return {};
}

void GtkShellWindow::awaitEvent(WebKitScriptMessageReply* reply, JSCContext* context) {
  if (auto event = held_.pop()) {
    auto frame = adopt(jsc_value_new_object(context, nullptr, nullptr));
    jsc_value_object_set_property(frame.get(), "name", adopt(jsc_value_new_string(context, event->name.c_str())).get());
    jsc_value_object_set_property(frame.get(), "value", scriptValue(context, event->payload).get());
    webkit_script_message_reply_return_value(reply, frame.get());
    return;
  }
  dropWaiting();
  waiting_ = webkit_script_message_reply_ref(reply);
}

void GtkShellWindow::dropWaiting() {
  if (!waiting_) return;
  webkit_script_message_reply_return_error_message(waiting_, "superseded");
  webkit_script_message_reply_unref(std::exchange(waiting_, nullptr));
}

}  // namespace ombrel::shell::gtk
