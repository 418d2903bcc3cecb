// A scripted shell for the tests: it records what the back end asks of the
// window and the desktop, answers dialogs from a script, hands out watchers
// that the test drives, and runs background tasks on threads it can join.
//
// Threads as on the desktop. The thread that makes the fake is its UI
// thread, the test's own. Work posted to the UI thread (post(), and the
// quit, which the real shell posts too) waits in a queue until the test
// runs it with pumpUi(); it never runs inside the call that posted it. A
// page call made from the UI thread runs on a thread of its own, as on the
// shell's call pool, while the UI thread runs posted work; a message or
// file dialog shown on the UI thread first runs what is posted, as the
// dialog's own loop would. The fake checks the threads the real shell
// relies on: listeners are set, and what the toolkit reports is reported,
// on the UI thread; printing to PDF, showing a file in its folder and
// waiting for a watch batch happen elsewhere. A fault is kept until the
// test takes it (threadFaults()); one nobody took ends the test program
// with the fault's description when the fake is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/held_events.h"
#include "shell/shell.h"

namespace ombrel::shell {

struct SentEvent {
  std::string name;
  Json payload;
  // Whether the window was shown when the event was sent.
  bool windowVisible = true;
};

class FakeShell;

class FakeWindow : public Window {
 public:
  explicit FakeWindow(FakeShell& shell, WindowOptions options) : shell_(shell), options_(std::move(options)) {}

  void setTitle(const std::string& title) override;
  void setEdited(bool edited) override;
  bool minimised() override;
  void show() override;
  void restore() override;
  void focus() override;
  void hide() override;
  bool destroyed() override;
  Status emit(const std::string& event, Json payload) override;
  Result<std::string> printToPDF(const PdfPrintOptions& options) override;
  void runScript(const std::string& script) override;
  void onCloseRequest(std::function<bool()> listener) override;
  void onClosed(std::function<void()> listener) override;
  void onFileDrop(std::function<void(const std::vector<std::string>&)> listener) override;
  void onTitleChange(std::function<bool(const std::string&)> listener) override;
  void onNavigation(std::function<bool(const std::string&)> listener) override;
  void onPageLost(std::function<void()> listener) override;

  // What the toolkit would report; on the UI thread.
  void drop(const std::vector<std::string>& paths);
  bool pageTitleChanged(const std::string& title);
  bool navigate(const std::string& url);
  void losePage();
  // The user closes the window; returns whether it closed.
  bool requestClose();
  void setMinimised(bool minimised);
  // While the page does not ask for events they are held as a window holds
  // them; asking again sends what was held, in order.
  void pageStopsAsking();
  void pageAsksAgain();
  size_t heldEvents();
  size_t heldOtherBytes();
  // Answers to printing to PDF, taken in order; without one the print fails.
  void answerPrint(Result<std::string> answer);
  // Runs `hook` once, during the next print, before its answer is returned.
  void whilePrinting(std::function<void()> hook);
  // The options of every print so far, and the scripts run in the page.
  std::vector<PdfPrintOptions> prints();
  std::vector<std::string> scripts();

  const WindowOptions& options() const { return options_; }
  std::string title();
  bool edited();
  bool visible();
  // The calls made on the window, in order ("show", "restore", "focus",
  // "hide"), with "message" where a message dialog was shown over it.
  std::vector<std::string> calls();
  // Used by FakeShell.
  void recordMessage();

 private:
  FakeShell& shell_;
  WindowOptions options_;
  std::function<bool()> closeRequest_;
  std::function<void()> closed_;
  std::function<void(const std::vector<std::string>&)> drop_;
  std::function<bool(const std::string&)> titleChange_;
  std::function<bool(const std::string&)> navigation_;
  std::function<void()> pageLost_;
  std::mutex mu_;
  std::string title_;
  bool edited_ = false;
  bool visible_ = true;
  bool minimised_ = false;
  bool destroyed_ = false;
  bool holding_ = false;
  HeldEvents held_;
  std::vector<std::string> calls_;
  std::deque<Result<std::string>> printAnswers_;
  std::function<void()> printHook_;
  std::vector<PdfPrintOptions> prints_;
  std::vector<std::string> scripts_;
};

// A watcher whose batches and end the test decides.
class FakeWatcher : public Watcher {
 public:
  explicit FakeWatcher(std::string path) : path_(std::move(path)) {}
  Result<WatchBatch> next(Cancellation& cancel) override;
  void close() override;

  const std::string& path() const { return path_; }
  // Queues one batch of changes.
  void push();
  void end();
  bool closed();
  // Waits until every queued batch was taken and the consumer waits again,
  // so that what the batches caused is done; once the consumer's wait is
  // cancelled or the watch ended, until the consumer closes the watcher.
  bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  std::string path_;
  std::mutex mu_;
  std::condition_variable cv_;
  int pending_ = 0;
  // The consumer is blocked in next() with nothing yet to wake it.
  bool waiting_ = false;
  bool ended_ = false;
  bool closed_ = false;
};

// An update window whose page the test plays: it records what the updater
// asks of the window and makes the page's calls from this window. The page's
// calls and the user's close come on the UI thread of `shell`, the fake that
// made the window.
class FakeUpdateWindow : public UpdateWindow {
 public:
  FakeUpdateWindow(FakeShell& shell, UpdateWindowOptions options, UpdateWindowListeners listeners)
      : shell_(shell), options_(std::move(options)), listeners_(std::move(listeners)), view_(options_.view) {}

  void show(bool focus) override;
  void resize(int width, int height, bool centre) override;
  void publish(const Json& view) override;
  void close() override;

  // The page's calls, made from this window.
  Result<Json> call(const std::string& operation, const Json& args = Json::array());
  // The user closes the window.
  void userCloses();

  const UpdateWindowOptions& options() const { return options_; }
  // The newest view the page was given.
  Json view();
  // Waits until the newest view has the title `title`.
  bool waitForTitle(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool closed();
  // "show", "focus" (a show that takes focus), "resize W H", "centre" and
  // "close", in order.
  std::vector<std::string> calls();

 private:
  FakeShell& shell_;
  UpdateWindowOptions options_;
  UpdateWindowListeners listeners_;
  std::mutex mu_;
  std::condition_variable cv_;
  Json view_;
  bool closed_ = false;
  std::vector<std::string> calls_;
};

class FakeShell : public Shell {
 public:
  FakeShell();
  ~FakeShell() override;

  void setName(const std::string& name) override { name_ = name; }
  Result<std::string> dataFolder() override;
  Status run() override;
  void onReady(std::function<void()> callback) override;
  // Queues `work` for the UI thread; pumpUi() runs it.
  void post(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  void addRecent(const std::string& path) override;
  Status clearRecent() override;
  void quit() override;
  void quitThen(std::function<void(bool quitting)> outcome) override;
  void setApplicationMenu(std::vector<MenuItem> menuBar) override;
  void onOpenFile(std::function<void(const std::string&)> listener) override;
  void onBeforeQuit(std::function<bool()> listener) override;
  void onActivated(std::function<void(bool)> listener) override;
  void onFinalQuit(std::function<void()> listener) override;
  void onResume(std::function<void()> listener) override;
  Status registerPlugin(const std::string& name, std::shared_ptr<Plugin> plugin) override {
    return plugins_.add(name, std::move(plugin));
  }
  std::shared_ptr<Plugin> plugin(const std::string& name) override { return plugins_.find(name); }

  std::shared_ptr<Window> createWindow(const WindowOptions& options) override;
  void bind(const std::string& name, Method method) override { methods_[name] = std::move(method); }
  void registerScheme(const std::string& name, SchemeHandler handler) override { schemes_[name] = std::move(handler); }
  std::vector<std::string> pageOrigins() const override { return {"ombrel://localhost", "http://ombrel.localhost"}; }
  std::shared_ptr<UpdateWindow> createUpdateWindow(const UpdateWindowOptions& options,
                                                   UpdateWindowListeners listeners) override;

  Result<std::optional<int>> message(Window* parent, const MessageDialog& dialog) override;
  Result<std::vector<std::string>> openFiles(Window* parent, const OpenDialog& dialog) override;
  Result<std::optional<std::string>> saveFile(Window* parent, const SaveDialog& dialog) override;

  Status openURL(const std::string& url) override;
  Status showInFolder(const std::string& path) override;
  Result<std::unique_ptr<Tray>> createTray(const TrayOptions& options) override;
  void destroyTray(std::unique_ptr<Tray> tray) override;
  Result<std::unique_ptr<Watcher>> watch(const std::string& path, const WatchOptions& options) override;

  // --- The UI thread ---
  // Runs the posted work on the UI thread, oldest first, and what that work
  // posts in turn, until nothing is left; returns how much ran.
  size_t pumpUi();
  // The posted work that has not run yet.
  size_t postedWork();
  bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }
  // The thread faults seen so far, each naming what ran on the wrong
  // thread; taking them clears them.
  std::vector<std::string> threadFaults();
  // Used by the fake's windows and watchers: `what` must run on the UI
  // thread, or must not.
  void requireUiThread(const char* what);
  void forbidUiThread(const char* what);

  // --- Driving the fake ---
  void setDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
  // Runs the ready callback, as the toolkit would when it is ready, then
  // starts the plug-ins on background tasks. On the UI thread, as is every
  // report below.
  void becomeReady();
  // The system woke from sleep.
  void resume();
  // The update windows created so far.
  std::vector<std::shared_ptr<FakeUpdateWindow>> updateWindows();
  // Waits until at least `count` update windows were created.
  bool waitForUpdateWindows(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void requestOpenFile(const std::string& path);
  // The application ends: the plug-ins stop, then the final-quit listener runs.
  void finalQuit();
  // The application is activated again (a second launch without files).
  void activate();
  // Calls a bound page call the way the page would: from the UI thread, on
  // a thread of its own while the UI thread runs posted work; from any
  // other thread, on that thread.
  Result<Json> call(const std::string& name, const Json& args = Json::array());
  bool bound(const std::string& name) const { return methods_.count(name) > 0; }
  // The names of every bound page call, in order.
  std::vector<std::string> boundCalls() const {
    std::vector<std::string> names;
    names.reserve(methods_.size());
    for (const auto& [name, method] : methods_) names.push_back(name);
    return names;
  }
  const SchemeHandler* scheme(const std::string& name) const;

  // Dialog answers, taken in order; a dialog without an answer fails the test's expectations
  // (it returns an error naming the dialog).
  void answerMessage(Result<std::optional<int>> answer);
  void answerOpen(Result<std::vector<std::string>> answer);
  void answerSave(Result<std::optional<std::string>> answer);
  // Runs `hook` once, during the next save dialog, before its answer is
  // returned: what happens elsewhere while the user is choosing.
  void whileSaveDialogOpen(std::function<void()> hook);
  std::vector<MessageDialog> messages();
  std::vector<OpenDialog> opens();
  std::vector<SaveDialog> saves();

  // Watching: a failing start, or the watchers handed out so far.
  void failWatch(std::optional<Error> error) {
    std::lock_guard lock(mu_);
    watchError_ = std::move(error);
  }
  // Runs `hook` once, when the next watch starts, before the watcher is
  // handed out: what happens elsewhere while a load is in progress.
  void whileWatchStarting(std::function<void()> hook);
  std::shared_ptr<FakeWatcher> watcher(size_t index);
  size_t watcherCount();

  // The menu bar as the platform shows it (roles resolved); empty until set.
  std::vector<MenuItem> menu();

  void failOpenURL(std::optional<Error> error) {
    std::lock_guard lock(mu_);
    openURLError_ = std::move(error);
  }
  void failShowInFolder(std::optional<Error> error) {
    std::lock_guard lock(mu_);
    showInFolderError_ = std::move(error);
  }
  std::vector<std::string> shownInFolder();

  // The tray: a failing creation, the newest icon shown now (none when there
  // is none), how many are shown and were ever created, and choosing an item of its menu by
  // label (false when there is no such item).
  void failTray(std::optional<Error> error) {
    std::lock_guard lock(mu_);
    trayError_ = std::move(error);
  }
  std::optional<TrayOptions> tray();
  size_t traysShown();
  int traysCreated();
  bool chooseTrayItem(const std::string& label);
  std::vector<std::string> openedURLs();
  std::vector<std::string> recentPaths();
  // Makes clearing the system's recent list fail (and leave it as it is).
  void failClearRecent(std::optional<Error> error) {
    std::lock_guard lock(mu_);
    clearRecentError_ = std::move(error);
  }

  FakeWindow* window();
  std::vector<SentEvent> events();
  std::vector<SentEvent> events(const std::string& name);
  // Waits until at least `count` events named `name` were sent.
  bool waitForEvents(const std::string& name, size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Joins every background task started so far (and any they start); a
  // running file watch must be ended first. On the UI thread, posted work
  // runs meanwhile and after, as the loop would run it.
  void joinTasks();
  // The application's calls in order ("quit"), with "message" where a
  // message dialog was shown.
  std::vector<std::string> appCalls();

  // Used by FakeWindow.
  void recordEvent(SentEvent event);
  void record(std::string call);

 private:
  // Runs posted work on the UI thread until `done` (read under `mu_`) holds
  // and nothing is left to run.
  void runUiUntil(const std::function<bool()>& done);
  void joinAll(bool runPosted);

  const std::thread::id uiThread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
  std::vector<std::string> faults_;
  // Background tasks started and ended, to know when joining would not wait.
  size_t tasksStarted_ = 0;
  size_t tasksEnded_ = 0;
  std::string name_;
  std::string dataFolder_;
  std::function<void()> ready_;
  std::function<void(const std::string&)> openFile_;
  std::function<bool()> beforeQuit_;
  std::function<void(bool)> activated_;
  std::function<void()> finalQuit_;
  std::vector<std::function<void()>> resume_;
  PluginRegistry plugins_;
  std::vector<std::shared_ptr<FakeUpdateWindow>> updateWindows_;
  std::map<std::string, Method> methods_;
  std::map<std::string, SchemeHandler> schemes_;
  std::shared_ptr<FakeWindow> window_;
  std::vector<SentEvent> events_;
  std::deque<Result<std::optional<int>>> messageAnswers_;
  std::deque<Result<std::vector<std::string>>> openAnswers_;
  std::deque<Result<std::optional<std::string>>> saveAnswers_;
  std::function<void()> saveDialogHook_;
  std::vector<MessageDialog> messages_;
  std::vector<OpenDialog> opens_;
  std::vector<SaveDialog> saves_;
  std::optional<Error> watchError_;
  std::function<void()> watchHook_;
  std::vector<std::shared_ptr<FakeWatcher>> watchers_;
  std::optional<Error> openURLError_;
  std::vector<std::string> openedURLs_;
  std::optional<Error> showInFolderError_;
  std::vector<std::string> shownInFolder_;
  std::optional<Error> trayError_;
  std::map<int, TrayOptions> trays_;  // shown now, by creation number
  int traysCreated_ = 0;
  std::vector<std::string> recent_;
  std::optional<Error> clearRecentError_;
  std::vector<std::string> appCalls_;
  std::vector<MenuItem> menu_;
  std::vector<std::thread> tasks_;
};

}  // namespace ombrel::shell
