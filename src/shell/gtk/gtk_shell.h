// The shell on GTK 3 and WebKitGTK: the GtkApplication with its single
// instance over D-Bus, the web context that serves the embedded page and
// the custom schemes, page-call dispatch, dialogs, the recent list and the
// default URL handler. It owns the window objects it creates and the
// bounded pools that run page calls and asset requests.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk/gobject.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"

namespace ombrel::shell::gtk {

class GtkShellWindow;

class GtkShell : public Shell {
 public:
  static constexpr const char* kApplicationId = "local.ombrel.markdown";
  static constexpr const char* kPageScheme = "ombrel";

  GtkShell(int argc, char** argv);
  ~GtkShell() override;

  void setName(const std::string& name) override;
  Result<std::string> dataFolder() override;
  Status run() override;
  void onReady(std::function<void()> callback) override { ready_ = std::move(callback); }
  void post(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  void addRecent(const std::string& path) override;
  Status clearRecent() override;
  void quit() override;
  void quitThen(std::function<void(bool quitting)> outcome) override;
  void setApplicationMenu(std::vector<MenuItem> menuBar) override;
  void onOpenFile(std::function<void(const std::string&)> listener) override { openFile_ = std::move(listener); }
  void onBeforeQuit(std::function<bool()> listener) override { beforeQuit_ = std::move(listener); }
  void onActivated(std::function<void(bool)> listener) override { activated_ = std::move(listener); }
  void onFinalQuit(std::function<void()> listener) override { finalQuit_ = std::move(listener); }
  void onResume(std::function<void()> listener) override;  // gtk_resume.cpp
  Status registerPlugin(const std::string& name, std::shared_ptr<Plugin> plugin) override {
    return plugins_.add(name, std::move(plugin));
  }
  std::shared_ptr<Plugin> plugin(const std::string& name) override { return plugins_.find(name); }

  std::shared_ptr<Window> createWindow(const WindowOptions& options) override;
  void bind(const std::string& name, Method method) override { methods_[name] = std::move(method); }
  void registerScheme(const std::string& name, SchemeHandler handler) override;
  std::vector<std::string> pageOrigins() const override;
  std::shared_ptr<UpdateWindow> createUpdateWindow(const UpdateWindowOptions& options,
                                                   UpdateWindowListeners listeners) override;  // gtk_update_window.cpp

  Result<std::optional<int>> message(Window* parent, const MessageDialog& dialog) override;
  Result<std::vector<std::string>> openFiles(Window* parent, const OpenDialog& dialog) override;
  Result<std::optional<std::string>> saveFile(Window* parent, const SaveDialog& dialog) override;

  Status openURL(const std::string& url) override;
  Status showInFolder(const std::string& path) override;                          // gtk_reveal.cpp
  Result<std::unique_ptr<Tray>> createTray(const TrayOptions& options) override;  // gtk_tray.cpp
  void destroyTray(std::unique_ptr<Tray> tray) override;
  Result<std::unique_ptr<Watcher>> watch(const std::string& path, const WatchOptions& options) override;

  // Once the loop has ended: stops taking page calls, asset requests and
  // background tasks, and waits a while for those still running, letting
  // the work they post to the UI thread run. True when all of them ended,
  // so that what they use may be destroyed.
  bool stopWork();

  // For the window: the application, the page's web context, the bound
  // page calls and the pool they run on.
  GtkApplication* application() { return app_.get(); }
  WebKitWebContext* webContext() { return context_.get(); }
  WorkerPool& calls() { return calls_; }
  const Method* method(const std::string& name) const;
  std::string pageURL(const std::string& path) const;

 private:
  static void onStartup(GApplication* app, gpointer self);
  static int onCommandLine(GApplication* app, GApplicationCommandLine* line, gpointer self);
  static void onShutdown(GApplication* app, gpointer self);
  void createWebContext();
  bool anyWindowVisible() const;

  int argc_;
  char** argv_;
  std::string name_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> context_;
  std::function<void()> ready_;
  std::function<void(const std::string&)> openFile_;
  std::function<bool()> beforeQuit_;
  std::function<void(bool)> activated_;
  std::function<void()> finalQuit_;
  PluginRegistry plugins_;
  std::map<std::string, Method> methods_;
  std::map<std::string, std::shared_ptr<SchemeHandler>> schemes_;
  std::vector<MenuItem> menu_;  // roles resolved; UI thread
  WorkerPool calls_;
  std::shared_ptr<WorkerPool> assets_;
  // Background tasks still running (spawn); each ends on its own.
  std::mutex tasksMu_;
  std::condition_variable tasksEnded_;
  size_t tasks_ = 0;
  bool stopping_ = false;
  // Declared last so that the windows go first, before the pools they post
  // to and the web context and application they live in.
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;
};

}  // namespace ombrel::shell::gtk
