// The desktop shell as the back end uses it: the application and its event
// loop, the window, page calls and events, dialogs, the default URL
// handler, file watching, custom URL schemes and background tasks. One
// implementation runs on GTK and WebKitGTK; a scripted fake serves the
// tests. Nothing else in the back end sees the toolkit.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "shell/dialogs.h"
#include "shell/menu.h"
#include "shell/plugin.h"
#include "shell/scheme.h"
#include "shell/tray.h"
#include "shell/update_window.h"
#include "shell/watcher.h"
#include "shell/window.h"

namespace ombrel::shell {

using Json = nlohmann::json;

// What a page call knows about where it came from.
struct CallContext {
  Window* window = nullptr;
};

// A page call: JSON arguments (an array) in, a JSON result or an error out.
// Each call runs on a background thread of its own; a failure rejects the
// page's promise with the error's text.
using Method = std::function<Result<Json>(const Json& args, const CallContext& context)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // --- Application ---
  // Names the application; the per-user data folder is named after it.
  virtual void setName(const std::string& name) = 0;
  // The user's configuration folder joined with the name, created on demand.
  virtual Result<std::string> dataFolder() = 0;
  // Runs the event loop until the application ends.
  virtual Status run() = 0;
  // Runs once on the UI thread when the toolkit is ready.
  virtual void onReady(std::function<void()> callback) = 0;
  virtual void post(std::function<void()> work) = 0;
  // Starts a background task on a thread of its own.
  virtual void spawn(std::function<void()> task) = 0;
  virtual void addRecent(const std::string& path) = 0;
  // Removes from the system's recent list the entries this program added.
  virtual Status clearRecent() = 0;
  // Asks the application to quit; before-quit listeners may cancel.
  virtual void quit() = 0;
  // The same, telling `outcome` on the UI thread whether the quit goes
  // ahead (true) or a before-quit listener cancelled it.
  virtual void quitThen(std::function<void(bool quitting)> outcome) = 0;
  // Sets the application menu: the menu bar of every window, with its
  // accelerators active while the window has focus, its page included.
  virtual void setApplicationMenu(std::vector<MenuItem> menuBar) = 0;
  // One path per request, for the command line and second launches.
  virtual void onOpenFile(std::function<void(const std::string& path)> listener) = 0;
  // Returns false to cancel the quit.
  virtual void onBeforeQuit(std::function<bool()> listener) = 0;
  // The application was activated again; says whether any window is visible.
  virtual void onActivated(std::function<void(bool anyVisible)> listener) = 0;
  // After the last window is gone, before the process ends.
  virtual void onFinalQuit(std::function<void()> listener) = 0;
  // The system woke from sleep. Without a system bus this never runs.
  virtual void onResume(std::function<void()> listener) = 0;

  // --- Plug-ins (plugin.h): registered before run(), started when ready ---
  virtual Status registerPlugin(const std::string& name, std::shared_ptr<Plugin> plugin) = 0;
  // The plug-in registered under `name`; null when there is none.
  virtual std::shared_ptr<Plugin> plugin(const std::string& name) = 0;

  // --- Window and page ---
  virtual std::shared_ptr<Window> createWindow(const WindowOptions& options) = 0;
  // Binds a page call under `name` (such as "Reader.Open"); before run().
  virtual void bind(const std::string& name, Method method) = 0;
  // Serves a custom URL scheme; before run(). The handler runs on a
  // background thread.
  virtual void registerScheme(const std::string& name, SchemeHandler handler) = 0;
  // The origins under which the page is served, such as "ombrel://localhost".
  virtual std::vector<std::string> pageOrigins() const = 0;
  // Creates the hidden update window (update_window.h); any thread. Null
  // when no window can be made.
  virtual std::shared_ptr<UpdateWindow> createUpdateWindow(const UpdateWindowOptions& options,
                                                           UpdateWindowListeners listeners) = 0;

  // --- Dialogs: any thread; the caller waits while the dialog shows ---
  // The chosen button's index; none when the dialog was closed.
  virtual Result<std::optional<int>> message(Window* parent, const MessageDialog& dialog) = 0;
  // The chosen files or folder; empty when cancelled.
  virtual Result<std::vector<std::string>> openFiles(Window* parent, const OpenDialog& dialog) = 0;
  // The chosen path; none when cancelled.
  virtual Result<std::optional<std::string>> saveFile(Window* parent, const SaveDialog& dialog) = 0;

  // --- Desktop ---
  virtual Status openURL(const std::string& url) = 0;
  // Shows the file selected in its folder in the desktop's file manager, or
  // opens the folder where that is not possible. May wait for the file
  // manager; not for the UI thread.
  virtual Status showInFolder(const std::string& path) = 0;

  // --- Tray ---
  // Creates a tray icon on the UI thread; the caller waits. A desktop with no
  // place for tray icons still gets a handle.
  virtual Result<std::unique_ptr<Tray>> createTray(const TrayOptions& options) = 0;
  // Removes the icon on the UI thread; the caller does not wait.
  virtual void destroyTray(std::unique_ptr<Tray> tray) = 0;

  // --- File watching ---
  virtual Result<std::unique_ptr<Watcher>> watch(const std::string& path, const WatchOptions& options) = 0;
};

}  // namespace ombrel::shell
