#include "shell/gtk/gtk_shell.h"

#include <signal.h>

#include <chrono>

#include "common/log.h"
#include "desktop/arguments.h"
#include "document/inotify_watcher.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/scheme_bridge.h"
#include "shell/gtk/ui_thread.h"

extern "C" void ombrel_icons_register_resource(void);

namespace ombrel::shell::gtk {
namespace {

// The application icon, named after the application identifier like the
// desktop entry. The copy compiled into the program backs the icon theme:
// the installed theme's icon wins where it has one, and a build tree, an
// unpacked release folder or a theme without the size still shows it.
void installApplicationIcon() {
  ombrel_icons_register_resource();
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), "/local/ombrel/markdown/icons");
  gtk_window_set_default_icon_name(GtkShell::kApplicationId);
}

}  // namespace

namespace {

// Page calls: four run at once; calls that wait for the user (a dialog)
// make room for others, up to 32 threads; 1024 may queue.
constexpr WorkerPool::Limits kCallLimits{.running = 4, .threads = 32, .queued = 1024};
// Asset requests only touch the disk: four threads, 4096 queued.
constexpr WorkerPool::Limits kAssetLimits{.running = 4, .threads = 4, .queued = 4096};
// How long the end of the program waits for work still running.
constexpr auto kStopWait = std::chrono::seconds(5);

}  // namespace

GtkShell::GtkShell(int argc, char** argv)
    : argc_(argc), argv_(argv), calls_(kCallLimits), assets_(std::make_shared<WorkerPool>(kAssetLimits)) {
  chooseEngineEnvironment();
  // A response body whose reader went away must fail the write, not end the process.
  signal(SIGPIPE, SIG_IGN);
  markUiThread();
  // Arguments are handed to the primary instance unparsed: every qualifying
  // argument is a document path ("--help" and "--version" are answered in
  // main before the shell exists).
  app_ = adopt(gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(onCommandLine), this);
  g_signal_connect(app_.get(), "shutdown", G_CALLBACK(onShutdown), this);
}

GtkShell::~GtkShell() {
  // Windows first, while the web context and the application still exist.
  windows_.clear();
}

bool GtkShell::stopWork() {
  {
    std::lock_guard lock(tasksMu_);
    stopping_ = true;
  }
  // Work of the pools may be waiting for the UI thread: it runs here.
  auto letPostedWorkRun = [] {
    while (g_main_context_iteration(nullptr, FALSE)) {}
  };
  bool ended = calls_.shutdown(kStopWait, letPostedWorkRun);
  ended = assets_->shutdown(kStopWait, letPostedWorkRun) && ended;
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  std::unique_lock lock(tasksMu_);
  while (tasks_ > 0 && std::chrono::steady_clock::now() < deadline) {
    lock.unlock();
    letPostedWorkRun();
    lock.lock();
    tasksEnded_.wait_for(lock, std::chrono::milliseconds(5));
  }
  letPostedWorkRun();
  return ended && tasks_ == 0;
}

void GtkShell::setName(const std::string& name) {
  name_ = name;
  g_set_application_name(name.c_str());
  g_set_prgname(name.c_str());
}

Result<std::string> GtkShell::dataFolder() {
  const char* config = g_get_user_config_dir();
  if (!config || !*config) return fail("无法找到用户配置目录");
  std::string folder = std::string(config) + "/" + name_;
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return failErrno();
  return folder;
}

Status GtkShell::run() {
  GError* error = nullptr;
  // Registering first makes a failure reportable; without a session bus
  // the application simply runs alone.
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
    GErrorPtr owned(error);
    return fail(owned ? owned->message : "无法启动应用");
  }
  int status = g_application_run(G_APPLICATION(app_.get()), argc_, argv_);
  if (status != 0) return fail("应用以状态 " + std::to_string(status) + " 退出");
  return {};
}

void GtkShell::onStartup(GApplication*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  installApplicationIcon();
  shell->createWebContext();
  if (shell->ready_) shell->ready_();
  for (auto& [name, plugin] : shell->plugins_.all()) shell->spawn([plugin] { plugin->start(); });
}

int GtkShell::onCommandLine(GApplication*, GApplicationCommandLine* line, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(line);
  std::vector<std::string> paths = desktop::documentArguments(arguments, cwd ? cwd : "");
  if (shell->openFile_)
    for (const auto& path : paths) shell->openFile_(path);
  if (paths.empty() && g_application_command_line_get_is_remote(line) && shell->activated_)
    shell->activated_(shell->anyWindowVisible());
  return 0;
}

void GtkShell::onShutdown(GApplication*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  for (auto& [name, plugin] : shell->plugins_.all()) plugin->stop();
  if (shell->finalQuit_) shell->finalQuit_();
}

void GtkShell::createWebContext() {
  choosePageDrawing();
  std::string data = std::string(g_get_user_data_dir()) + "/" + name_ + "/webkit";
  std::string cache = std::string(g_get_user_cache_dir()) + "/" + name_ + "/webkit";
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                       cache.c_str(), nullptr));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  registerPageScheme(context_.get(), kPageScheme);
  for (const auto& [name, handler] : schemes_) {
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    registerHandlerScheme(context_.get(), name, handler, assets_);
  }
}

void GtkShell::registerScheme(const std::string& name, SchemeHandler handler) {
  schemes_[name] = std::make_shared<SchemeHandler>(std::move(handler));
}

std::vector<std::string> GtkShell::pageOrigins() const {
  return {std::string(kPageScheme) + "://localhost", std::string("http://") + kPageScheme + ".localhost"};
}

std::string GtkShell::pageURL(const std::string& path) const { return pageOrigins().front() + path; }

const Method* GtkShell::method(const std::string& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

void GtkShell::post(std::function<void()> work) { postToUi(std::move(work)); }

void GtkShell::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(tasksMu_);
    if (stopping_) return;
    ++tasks_;
  }
  auto ended = [this] {
    std::lock_guard lock(tasksMu_);
    --tasks_;
    tasksEnded_.notify_all();
  };
  // A task that cannot get a thread is dropped, not the process.
  if (!WorkerPool::startThread([task = std::move(task), ended] {
        task();
        ended();
      })) {
    logLine("background task: no thread could be started");
    ended();
  }
}

void GtkShell::addRecent(const std::string& path) {
  postToUi([path] {
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return;
    GtkRecentData data{};
    data.display_name = nullptr;
    data.mime_type = const_cast<gchar*>("text/markdown");
    data.app_name = const_cast<gchar*>(g_get_application_name());
    data.app_exec = const_cast<gchar*>("ombrel %u");
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri.get(), &data);
  });
}

Status GtkShell::clearRecent() {
  return runOnUi([]() -> Status {
    // The system's list is shared by every program. Only the entries that
    // this application registered, and no other one, are removed: an entry
    // another program also registered is part of that program's history.
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    const char* self = g_get_application_name();
    GList* items = gtk_recent_manager_get_items(manager);
    Status status;
    for (GList* item = items; item; item = item->next) {
      auto* info = static_cast<GtkRecentInfo*>(item->data);
      gsize count = 0;
      gchar** applications = gtk_recent_info_get_applications(info, &count);
      g_strfreev(applications);
      if (count != 1 || !gtk_recent_info_has_application(info, self)) continue;
      GError* error = nullptr;
      gtk_recent_manager_remove_item(manager, gtk_recent_info_get_uri(info), &error);
      GErrorPtr owned(error);
      if (owned && status) status = fail(owned->message);
    }
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
    return status;
  });
}

void GtkShell::quit() { quitThen(nullptr); }

void GtkShell::quitThen(std::function<void(bool quitting)> outcome) {
  postToUi([this, outcome = std::move(outcome)] {
    bool quitting = !beforeQuit_ || beforeQuit_();
    if (outcome) outcome(quitting);
    if (!quitting) return;
    // Each window closes through its own close request; the application
    // ends when the last one is gone.
    bool any = false;
    for (auto& window : windows_)
      if (!window->destroyed()) {
        window->requestClose();
        any = true;
      }
    if (!any) g_application_quit(G_APPLICATION(app_.get()));
  });
}

void GtkShell::setApplicationMenu(std::vector<MenuItem> menuBar) {
  runOnUi([this, resolved = resolveRoles(std::move(menuBar))]() mutable {
    menu_ = std::move(resolved);
    for (auto& window : windows_) window->setMenuBar(menu_);
  });
}

std::shared_ptr<Window> GtkShell::createWindow(const WindowOptions& options) {
  auto window = std::make_shared<GtkShellWindow>(*this, options);
  if (!menu_.empty()) window->setMenuBar(menu_);
  gtk_application_add_window(app_.get(), window->gtkWindow());
  windows_.push_back(window);
  return window;
}

bool GtkShell::anyWindowVisible() const {
  for (const auto& window : windows_)
    if (!window->destroyed() && window->visible()) return true;
  return false;
}

Status GtkShell::openURL(const std::string& url) {
  return runOnUi([url]() -> Status {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      GErrorPtr owned(error);
      return fail(owned ? owned->message : "无法打开链接");
    }
    return {};
  });
}

Result<std::unique_ptr<Watcher>> GtkShell::watch(const std::string& path, const WatchOptions& options) {
  return watchFile(path, options);
}

}  // namespace ombrel::shell::gtk
