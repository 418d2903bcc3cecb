// The window on GTK: a GtkWindow holding the menu bar above one
// WebKitWebView with the page and the `ovato` runtime, the title, showing
// and closing, and the listeners for title changes, navigation and file
// drops. The page's messages go to its channel (page_channel.h); navigation
// and the page's process ending are in gtk_window_navigation.cpp, the
// context menu in gtk_window_context_menu.cpp and file drops from other
// programs in gtk_window_drops.cpp.
// Borrows the shell, which owns it through a shared handle; work posted to
// the UI thread holds it weakly.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/gobject.h"
#include "shell/gtk/page_channel.h"
#include "shell/menu.h"
#include "shell/shell.h"
#include "shell/window.h"

namespace ombrel::shell::gtk {

class GtkShell;

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkShell& shell, const WindowOptions& options);
  ~GtkShellWindow() override;

  void setTitle(const std::string& title) override;
  void setEdited(bool edited) override;
  bool minimised() override { return minimised_; }
  void show() override;
  void restore() override;
  void focus() override;
  void hide() override;
  bool destroyed() override { return destroyed_; }
  Status emit(const std::string& event, Json payload) override;
  Result<std::string> printToPDF(const PdfPrintOptions& options) override;  // gtk_print.cpp
  void runScript(const std::string& script) override;                       // gtk_print.cpp

  void onCloseRequest(std::function<bool()> listener) override { closeRequest_ = std::move(listener); }
  void onClosed(std::function<void()> listener) override { closed_ = std::move(listener); }
  void onFileDrop(std::function<void(const std::vector<std::string>&)> listener) override {
    drop_ = std::move(listener);
  }
  void onTitleChange(std::function<bool(const std::string&)> listener) override { titleChange_ = std::move(listener); }
  void onNavigation(std::function<bool(const std::string&)> listener) override { navigation_ = std::move(listener); }
  void onPageLost(std::function<void()> listener) override { pageLost_ = std::move(listener); }

  GtkWindow* gtkWindow() const { return window_; }
  bool visible() const { return visible_; }
  // Asks the window to close, as the user's close button does.
  void requestClose();
  // Puts the menu bar (roles resolved) above the page, replacing any before;
  // UI thread (gtk_menu.cpp).
  void setMenuBar(const std::vector<MenuItem>& items);
  // Performs a standard menu role on this window or its page; UI thread.
  void performRole(MenuRole role);

  // Signal handlers, on the UI thread.
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void onTitleNotify(GObject*, GParamSpec*, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static void onPageEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean onDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void onDragLeave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
  static gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                 guint info, guint time, gpointer self);

 private:
  void build(const WindowOptions& options);
  // Disconnects every handler that points at this object; once, when the
  // window is destroyed or this object goes first.
  void disconnect();
  void applyTitle();
  // Posts `work` to the UI thread, to run only while this window lives.
  void postHere(std::function<void(GtkShellWindow&)> work);
  // A new page replaces the old one: what was kept for the old one goes.
  void pageReplaced();
  void reloadPage();
  // A window control of the page; its answer.
  Json windowControl(const std::string& action, const std::string& value);
  bool externalFileDrag(GtkWidget* widget, GdkDragContext* context) const;

  GtkShell& shell_;
  GtkWindow* window_ = nullptr;
  GtkBox* content_ = nullptr;
  GtkWidget* menuBar_ = nullptr;
  GObjectPtr<GtkAccelGroup> accelerators_;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> scripts_;
  bool connected_ = false;
  std::atomic<bool> destroyed_{false};
  std::atomic<bool> minimised_{false};
  std::atomic<bool> visible_{false};
  bool maximised_ = false;
  bool fullScreen_ = false;
  std::string title_;
  bool edited_ = false;
  std::string pageUrl_;
  std::string expectedLoad_;

  // Destroyed after the body of the destructor, so after the view.
  PageChannel channel_;

  std::function<bool()> closeRequest_;
  std::function<void()> closed_;
  std::function<void(const std::vector<std::string>&)> drop_;
  std::function<bool(const std::string&)> titleChange_;
  std::function<bool(const std::string&)> navigation_;
  std::function<void()> pageLost_;
  // When the page was last loaded again after its process ended, and the
  // timer of a reload that waits for its turn.
  gint64 lastRecovery_ = 0;
  guint reloadTimer_ = 0;
};

}  // namespace ombrel::shell::gtk
