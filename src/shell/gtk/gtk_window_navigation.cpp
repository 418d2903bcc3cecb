// The window's navigation: which loads the view may make, and the page
// coming back after its process ended.
#include "shell/gtk/gtk_window.h"

#include "common/log.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

// A page that keeps ending is loaded again at most this often, so that it
// cannot keep the machine busy; a reload that comes sooner waits its turn.
constexpr gint64 kReloadSpacing = gint64{10} * G_USEC_PER_SEC;

}  // namespace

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

void GtkShellWindow::pageReplaced() { channel_.pageReplaced(); }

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
  win->reloadTimer_ = g_timeout_add(
      static_cast<guint>((due - now) / 1000) + 1,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShellWindow*>(data);
        self->reloadTimer_ = 0;
        self->reloadPage();
        return G_SOURCE_REMOVE;
      },
      win);
}

void GtkShellWindow::reloadPage() {
  if (destroyed_) return;
  lastRecovery_ = g_get_monotonic_time();
  expectedLoad_ = pageUrl_;
  webkit_web_view_load_uri(view_, pageUrl_.c_str());
}

}  // namespace ombrel::shell::gtk
