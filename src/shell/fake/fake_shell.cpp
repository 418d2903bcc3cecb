/*
 * Plays the desktop shell in memory, so that tests can run the back end without a toolkit. What
 * the back end asks for is recorded, dialogs and prints are answered from queues the test fills,
 * and the test itself plays the toolkit's events, such as a close request or a tray choice. The
 * thread that builds the FakeShell counts as the UI thread, and posted work runs only when the
 * shell is pumped. Work on the wrong thread is noted as a fault, and faults the test does not take
 * abort the process when the shell is destroyed.
 */
#include "shell/fake/fake_shell.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ombrel::shell {

// --- FakeWindow ---

// The listeners are set from the ready callback, on the UI thread, and the
// toolkit reports on that thread only.
void FakeWindow::onCloseRequest(std::function<bool()> listener) {
  shell_.requireUiThread("setting the window's close-request listener");
  closeRequest_ = std::move(listener);
}

void FakeWindow::onClosed(std::function<void()> listener) {
  shell_.requireUiThread("setting the window's closed listener");
  closed_ = std::move(listener);
}

void FakeWindow::onFileDrop(std::function<void(const std::vector<std::string>&)> listener) {
  shell_.requireUiThread("setting the window's file-drop listener");
  drop_ = std::move(listener);
}

void FakeWindow::onTitleChange(std::function<bool(const std::string&)> listener) {
  shell_.requireUiThread("setting the window's title-change listener");
  titleChange_ = std::move(listener);
}

void FakeWindow::onNavigation(std::function<bool(const std::string&)> listener) {
  shell_.requireUiThread("setting the window's navigation listener");
  navigation_ = std::move(listener);
}

void FakeWindow::onPageLost(std::function<void()> listener) {
  shell_.requireUiThread("setting the window's page-lost listener");
  pageLost_ = std::move(listener);
}

void FakeWindow::drop(const std::vector<std::string>& paths) {
  shell_.requireUiThread("a file drop");
  if (drop_) drop_(paths);
}

// Gives the listener's answer, or true when no listener is set; navigate() works the same way.
bool FakeWindow::pageTitleChanged(const std::string& title) {
  shell_.requireUiThread("the page's title change");
  return !titleChange_ || titleChange_(title);
}

bool FakeWindow::navigate(const std::string& url) {
  shell_.requireUiThread("a navigation");
  return !navigation_ || navigation_(url);
}

void FakeWindow::losePage() {
  shell_.requireUiThread("losing the page");
  if (pageLost_) pageLost_();
}

void FakeWindow::setTitle(const std::string& title) {
  std::lock_guard lock(mu_);
  title_ = title;
}

void FakeWindow::setEdited(bool edited) {
  std::lock_guard lock(mu_);
  edited_ = edited;
}

bool FakeWindow::minimised() {
  std::lock_guard lock(mu_);
  return minimised_;
}

// Sets the state for a test without adding to calls(), whereas restore() clears it and is
// recorded.
void FakeWindow::setMinimised(bool minimised) {
  std::lock_guard lock(mu_);
  minimised_ = minimised;
}

void FakeWindow::show() {
  std::lock_guard lock(mu_);
  visible_ = true;
  calls_.push_back("show");
}

void FakeWindow::restore() {
  std::lock_guard lock(mu_);
  minimised_ = false;
  calls_.push_back("restore");
}

void FakeWindow::focus() {
  std::lock_guard lock(mu_);
  calls_.push_back("focus");
}

void FakeWindow::hide() {
  std::lock_guard lock(mu_);
  visible_ = false;
  calls_.push_back("hide");
}

bool FakeWindow::destroyed() {
  std::lock_guard lock(mu_);
  return destroyed_;
}

// Fails once the window is destroyed, queues the event while the page is not asking, and otherwise
// records it with the visibility the window had at that moment.
Status FakeWindow::emit(const std::string& event, Json payload) {
  bool visible = false;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return fail("window destroyed");
    if (holding_) {
      held_.push(event, std::move(payload));
      return {};
    }
    visible = visible_;
  }
  // The window's lock is released first, because recordEvent() takes the shell's own; the two are
  // not held together here.
  shell_.recordEvent({event, std::move(payload), visible});
  return {};
}

void FakeWindow::pageStopsAsking() {
  std::lock_guard lock(mu_);
  holding_ = true;
}

// Ends the holding and records the queued events in the order held_ gives them. They carry the
// visibility at release, not the one at the time of emit().
void FakeWindow::pageAsksAgain() {
  std::vector<HeldEvents::Event> events;
  bool visible = false;
  {
    std::lock_guard lock(mu_);
    holding_ = false;
    visible = visible_;
    while (auto event = held_.pop()) events.push_back(std::move(*event));
  }
  for (auto& event : events) shell_.recordEvent({event.name, std::move(event.payload), visible});
}

size_t FakeWindow::heldEvents() {
  std::lock_guard lock(mu_);
  return held_.size();
}

size_t FakeWindow::heldOtherBytes() {
  std::lock_guard lock(mu_);
  return held_.otherBytes();
}

// Each print uses up one scripted answer, in the order in which answerPrint() queued them. With
// none left it fails instead of waiting.
Result<std::string> FakeWindow::printToPDF(const PdfPrintOptions& options) {
  // The real window prints on the UI thread while the caller waits, so it
  // refuses a caller on that thread.
  if (shell_.onUiThread()) {
    shell_.forbidUiThread("printing to PDF");
    return fail("ovato: printing to PDF: cannot wait for the print on the UI thread");
  }
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    prints_.push_back(options);
    // The hook is taken out before it runs, so it serves one print, and a print made from inside
    // it does not start it again.
    hook = std::exchange(printHook_, nullptr);
  }
  // Outside the lock: the hook may drive the back end, which prints again.
  if (hook) hook();
  std::lock_guard lock(mu_);
  // Checked after the hook, so a hook that closes the window makes this print fail; the scripted
  // answer then stays in the queue.
  if (destroyed_) return fail("ovato: printing to PDF: the window is closed");
  if (printAnswers_.empty()) return fail("ovato: printing to PDF: no answer scripted");
  Result<std::string> answer = std::move(printAnswers_.front());
  printAnswers_.pop_front();
  return answer;
}

void FakeWindow::recordMessage() {
  std::lock_guard lock(mu_);
  calls_.push_back("message");
}

void FakeWindow::runScript(const std::string& script) {
  std::lock_guard lock(mu_);
  scripts_.push_back(script);
}

void FakeWindow::answerPrint(Result<std::string> answer) {
  std::lock_guard lock(mu_);
  printAnswers_.push_back(std::move(answer));
}

void FakeWindow::whilePrinting(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  printHook_ = std::move(hook);
}

std::vector<PdfPrintOptions> FakeWindow::prints() {
  std::lock_guard lock(mu_);
  return prints_;
}

std::vector<std::string> FakeWindow::scripts() {
  std::lock_guard lock(mu_);
  return scripts_;
}

// Plays the user closing the window. A listener that returns false keeps it open, and nothing
// changes; with no listener the close goes through.
bool FakeWindow::requestClose() {
  shell_.requireUiThread("the window's close request");
  if (closeRequest_ && !closeRequest_()) return false;
  {
    std::lock_guard lock(mu_);
    // Set before the closed listener runs, which therefore already finds destroyed() true and
    // emit() failing.
    destroyed_ = true;
    visible_ = false;
  }
  if (closed_) closed_();
  return true;
}

std::string FakeWindow::title() {
  std::lock_guard lock(mu_);
  return title_;
}

bool FakeWindow::edited() {
  std::lock_guard lock(mu_);
  return edited_;
}

bool FakeWindow::visible() {
  std::lock_guard lock(mu_);
  return visible_;
}

std::vector<std::string> FakeWindow::calls() {
  std::lock_guard lock(mu_);
  return calls_;
}

// --- FakeWatcher ---

Result<WatchBatch> FakeWatcher::next(Cancellation& cancel) {
  // A cancelled consumer is about to return, not waiting for a batch: it is
  // no longer idle, so that waitIdle() waits for what it does next.
  int id = cancel.onCancel([this] {
    std::lock_guard lock(mu_);
    waiting_ = false;
    cv_.notify_all();
  });
  // Taken only after the cancel callback is registered, since that callback locks the same mutex.
  std::unique_lock lock(mu_);
  waiting_ = true;
  cv_.notify_all();
  cv_.wait(lock, [&] { return pending_ > 0 || ended_ || closed_ || cancel.cancelled(); });
  waiting_ = false;
  // Stands when the wait ended through end() or close() with no batch left.
  Result<WatchBatch> result = fail("watch ended");
  // A cancel goes before a pending batch, and a pending batch before the end: after two push()
  // calls and an end(), next() gives two batches and then "watch ended".
  if (cancel.cancelled()) {
    result = fail("cancelled");
  } else if (pending_ > 0) {
    --pending_;
    result = WatchBatch{{path_}};
  }
  // The cancel callback needs this mutex, so it is released before remove(); a callback already
  // running can then finish.
  lock.unlock();
  cancel.remove(id);
  return result;
}

// Wakes a consumer blocked in next(). Batches already pushed are still handed out before next()
// fails.
void FakeWatcher::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

// Batches are only counted, since each one holds the same single path.
void FakeWatcher::push() {
  std::lock_guard lock(mu_);
  ++pending_;
  cv_.notify_all();
}

void FakeWatcher::end() {
  std::lock_guard lock(mu_);
  ended_ = true;
  // As with a cancel: the consumer wakes to handle the end, so it is not idle.
  waiting_ = false;
  cv_.notify_all();
}

// Idle means that no batch is left and the consumer is back inside next(). Because next() takes a
// batch and clears waiting_ under one lock, a batch still being handled does not look idle. A
// closed watcher counts as idle; false means the time ran out.
bool FakeWatcher::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return (pending_ == 0 && waiting_) || closed_; });
}

bool FakeWatcher::closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

namespace {

// Hands the back end its own watcher object while the test keeps the shared one.
class WatcherHandle : public Watcher {
 public:
  WatcherHandle(FakeShell& shell, std::shared_ptr<FakeWatcher> watcher) : shell_(shell), watcher_(std::move(watcher)) {}
  Result<WatchBatch> next(Cancellation& cancel) override {
    // Waiting for a batch would hold up the window.
    shell_.forbidUiThread("waiting for a watch batch");
    return watcher_->next(cancel);
  }
  void close() override { watcher_->close(); }

 private:
  // A plain reference, so the shell must outlive the handle.
  FakeShell& shell_;
  std::shared_ptr<FakeWatcher> watcher_;
};

// Hands out the oldest scripted answer, or an error naming the dialog when there is none. The
// caller holds the shell's lock, which guards the queues.
template <typename T>
Result<T> take(std::deque<Result<T>>& answers, const char* dialog) {
  if (answers.empty()) return fail(std::string("no scripted answer for the ") + dialog + " dialog");
  Result<T> answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

}  // namespace

// --- FakeShell ---

FakeShell::FakeShell() : uiThread_(std::this_thread::get_id()) {}

// Joins the spawned tasks without running posted work, so a task that waits for such work must be
// finished with joinTasks() on the UI thread beforehand.
FakeShell::~FakeShell() {
  // Posted work that never ran is dropped, as the loop drops it at the end:
  // what it would use may be gone already.
  joinAll(false);
  if (faults_.empty()) return;
  std::fprintf(stderr, "FakeShell: thread faults that the test did not take:\n");
  for (const auto& fault : faults_) std::fprintf(stderr, "  %s\n", fault.c_str());
  std::abort();
}

// Only notes the fault and returns, so the caller carries on; the test learns of it through
// threadFaults() or from the destructor.
void FakeShell::requireUiThread(const char* what) {
  if (onUiThread()) return;
  std::lock_guard lock(mu_);
  faults_.push_back(std::string(what) + " ran off the UI thread; the shell does it on the UI thread only");
}

void FakeShell::forbidUiThread(const char* what) {
  if (!onUiThread()) return;
  std::lock_guard lock(mu_);
  faults_.push_back(std::string(what) + " ran on the UI thread, which must never wait for it");
}

// Hands the faults over and empties the list, so those taken here no longer abort the process in
// the destructor.
std::vector<std::string> FakeShell::threadFaults() {
  std::lock_guard lock(mu_);
  return std::exchange(faults_, {});
}

void FakeShell::post(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    posted_.push_back(std::move(work));
  }
  cv_.notify_all();
}

size_t FakeShell::postedWork() {
  std::lock_guard lock(mu_);
  return posted_.size();
}

// Runs posted work until the queue is empty, including work posted by that work, and returns how
// many items ran.
size_t FakeShell::pumpUi() {
  requireUiThread("running posted work");
  size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mu_);
      if (posted_.empty()) return ran;
      work = std::move(posted_.front());
      // Removed before it runs, so a nested pump, as when the work shows a dialog, does not run
      // the same item again.
      posted_.pop_front();
    }
    // Outside the lock: the work drives the back end, which reports here.
    work();
    ++ran;
  }
}

// Runs posted work on the calling thread until `done` holds. `done` is evaluated with mu_ held, so
// it must read the state directly and not call a method that locks. Whoever makes it true has to
// notify cv_, or the wait goes on.
void FakeShell::runUiUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return !posted_.empty() || done(); });
    // An empty queue after the wait means that `done` was true. Work still queued goes first, even
    // when `done` already holds.
    if (posted_.empty()) return;
    std::function<void()> work = std::move(posted_.front());
    posted_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

void FakeShell::onReady(std::function<void()> callback) {
  requireUiThread("setting the ready callback");
  ready_ = std::move(callback);
}

void FakeShell::onOpenFile(std::function<void(const std::string&)> listener) {
  requireUiThread("setting the open-file listener");
  openFile_ = std::move(listener);
}

void FakeShell::onBeforeQuit(std::function<bool()> listener) {
  requireUiThread("setting the before-quit listener");
  beforeQuit_ = std::move(listener);
}

void FakeShell::onActivated(std::function<void(bool)> listener) {
  requireUiThread("setting the activation listener");
  activated_ = std::move(listener);
}

void FakeShell::onFinalQuit(std::function<void()> listener) {
  requireUiThread("setting the final-quit listener");
  finalQuit_ = std::move(listener);
}

void FakeShell::requestOpenFile(const std::string& path) {
  requireUiThread("an open request");
  if (openFile_) openFile_(path);
}

// Plugins are stopped before the listener hears of the quit.
void FakeShell::finalQuit() {
  requireUiThread("the final quit");
  for (auto& [name, plugin] : plugins_.all()) plugin->stop();
  if (finalQuit_) finalQuit_();
}

Result<std::string> FakeShell::dataFolder() {
  if (dataFolder_.empty()) return fail("no data folder");
  return dataFolder_;
}

// Returns as soon as the ready callback has run and the plugins are launched. There is no loop
// here, so the test pumps posted work itself.
Status FakeShell::run() {
  becomeReady();
  return {};
}

void FakeShell::spawn(std::function<void()> task) {
  std::lock_guard lock(mu_);
  // Counted before the thread exists, so a task that spawns another raises this count before its
  // own end is counted, and the two counts cannot match too early.
  ++tasksStarted_;
  tasks_.emplace_back([this, task = std::move(task)] {
    task();
    {
      std::lock_guard ended(mu_);
      ++tasksEnded_;
    }
    // Wakes runUiUntil(), which compares the two counts while joinAll() waits.
    cv_.notify_all();
  });
}

// Posted work belongs to the UI thread, so a call from another thread only joins.
void FakeShell::joinTasks() { joinAll(onUiThread()); }

void FakeShell::joinAll(bool runPosted) {
  for (;;) {
    // A task may wait for work it posted; the UI thread runs that work
    // until every task has ended.
    if (runPosted) runUiUntil([this] { return tasksEnded_ == tasksStarted_; });
    std::vector<std::thread> tasks;
    {
      std::lock_guard lock(mu_);
      // The threads are moved out and joined without the lock, which an ending task needs to count
      // itself. The outer loop then looks again, since a joined task may have spawned others.
      tasks.swap(tasks_);
    }
    if (tasks.empty()) break;
    for (auto& task : tasks) task.join();
  }
  // Runs what is still queued after the last join.
  if (runPosted) pumpUi();
}

void FakeShell::addRecent(const std::string& path) {
  std::lock_guard lock(mu_);
  recent_.push_back(path);
}

// A scripted error leaves the list untouched.
Status FakeShell::clearRecent() {
  std::lock_guard lock(mu_);
  if (clearRecentError_) return fail(*clearRecentError_);
  recent_.clear();
  return {};
}

void FakeShell::quit() { quitThen(nullptr); }

void FakeShell::quitThen(std::function<void(bool quitting)> outcome) {
  // As on the desktop, the quit is decided later, on the UI thread.
  post([this, outcome = std::move(outcome)] {
    // Without a listener the quit goes ahead. The outcome is reported in both cases, and before
    // "quit" is recorded and the window is asked to close, which its own listener may still
    // refuse.
    bool quitting = !beforeQuit_ || beforeQuit_();
    if (outcome) outcome(quitting);
    if (!quitting) return;
    record("quit");
    // The window then closes through its own close request.
    if (FakeWindow* win = window(); win && !win->destroyed()) win->requestClose();
  });
}

void FakeShell::becomeReady() {
  requireUiThread("the toolkit becoming ready");
  // The ready callback finishes on the UI thread before a plugin starts; plugins then start on
  // threads of their own.
  if (ready_) ready_();
  for (auto& [name, plugin] : plugins_.all()) spawn([plugin] { plugin->start(); });
}

void FakeShell::onResume(std::function<void()> listener) {
  std::lock_guard lock(mu_);
  resume_.push_back(std::move(listener));
}

void FakeShell::resume() {
  requireUiThread("waking from sleep");
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(mu_);
    // Copied so that a listener can add another without blocking on the lock; the new one is first
    // called at the next resume.
    listeners = resume_;
  }
  for (auto& listener : listeners) listener();
}

std::shared_ptr<UpdateWindow> FakeShell::createUpdateWindow(const UpdateWindowOptions& options,
                                                            UpdateWindowListeners listeners) {
  auto window = std::make_shared<FakeUpdateWindow>(*this, options, std::move(listeners));
  {
    std::lock_guard lock(mu_);
    // The shell shares ownership, so a test can still inspect the window after the back end has
    // let go of it.
    updateWindows_.push_back(window);
  }
  cv_.notify_all();
  return window;
}

std::vector<std::shared_ptr<FakeUpdateWindow>> FakeShell::updateWindows() {
  std::lock_guard lock(mu_);
  return updateWindows_;
}

bool FakeShell::waitForUpdateWindows(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return updateWindows_.size() >= count; });
}

void FakeUpdateWindow::show(bool focus) {
  std::lock_guard lock(mu_);
  if (!closed_) calls_.push_back(focus ? "focus" : "show");
}

// Records resize(400, 300, true) as "resize 400 300" followed by "centre". A closed window records
// nothing.
void FakeUpdateWindow::resize(int width, int height, bool centre) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  calls_.push_back("resize " + std::to_string(width) + " " + std::to_string(height));
  if (centre) calls_.push_back("centre");
}

// Replaces the whole view and wakes waitForTitle(). Once the window is closed the call is ignored,
// so the last view stays readable.
void FakeUpdateWindow::publish(const Json& view) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    view_ = view;
  }
  cv_.notify_all();
}

// The back end's own close: it is recorded once and, unlike userCloses(), does not call the closed
// listener.
void FakeUpdateWindow::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    calls_.push_back("close");
  }
  cv_.notify_all();
}

// Plays a call from the update window's page, handing the listener this window so that it knows
// which one is calling.
Result<Json> FakeUpdateWindow::call(const std::string& operation, const Json& args) {
  shell_.requireUiThread("the update window's page call");
  if (!listeners_.call) return fail("no page calls");
  return listeners_.call(this, operation, args);
}

void FakeUpdateWindow::userCloses() {
  shell_.requireUiThread("closing the update window");
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    calls_.push_back("closed by the user");
  }
  cv_.notify_all();
  // Called outside the lock, so the listener can use this window; the check above keeps a second
  // close from reaching it.
  if (listeners_.closed) listeners_.closed(this);
}

Json FakeUpdateWindow::view() {
  std::lock_guard lock(mu_);
  return view_;
}

bool FakeUpdateWindow::waitForTitle(const std::string& title, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // A view object without a title compares as an empty one.
  return cv_.wait_for(lock, timeout, [&] { return view_.value("title", "") == title; });
}

bool FakeUpdateWindow::closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

std::vector<std::string> FakeUpdateWindow::calls() {
  std::lock_guard lock(mu_);
  return calls_;
}

void FakeShell::activate() {
  requireUiThread("the application's activation");
  FakeWindow* win = window();
  // True only for a window that exists, is not destroyed and is visible. A minimised window still
  // counts as visible, since setMinimised() leaves visible_ alone.
  if (activated_) activated_(win && !win->destroyed() && win->visible());
}

void FakeShell::setApplicationMenu(std::vector<MenuItem> menuBar) {
  // Roles are resolved before the menu is stored, so menu() shows the resolved items and not the
  // ones passed in.
  std::vector<MenuItem> resolved = resolveRoles(std::move(menuBar));
  std::lock_guard lock(mu_);
  menu_ = std::move(resolved);
}

std::vector<MenuItem> FakeShell::menu() {
  std::lock_guard lock(mu_);
  return menu_;
}

std::shared_ptr<Window> FakeShell::createWindow(const WindowOptions& options) {
  auto window = std::make_shared<FakeWindow>(*this, options);
  window->setTitle(options.title);
  std::lock_guard lock(mu_);
  // One window is kept at a time: a second call replaces the first, and window() then returns the
  // new one.
  window_ = window;
  return window;
}

// The pointer is borrowed. The shell's reference keeps the window alive only until createWindow()
// replaces it. Null before the first window.
FakeWindow* FakeShell::window() {
  std::lock_guard lock(mu_);
  return window_.get();
}

// Plays a page call by its registered name; an unknown name is an error. Off the UI thread the
// method runs directly on the caller's thread.
Result<Json> FakeShell::call(const std::string& name, const Json& args) {
  auto it = methods_.find(name);
  if (it == methods_.end()) return fail("no page call " + name);
  const Method& method = it->second;
  const CallContext context{window()};
  if (!onUiThread()) return method(args, context);
  // Never on the UI thread: on a thread of its own, as on the call pool,
  // while this thread goes on running posted work.
  std::optional<Result<Json>> result;
  std::thread caller([&] {
    Result<Json> answer = method(args, context);
    {
      std::lock_guard lock(mu_);
      // Written under mu_, because runUiUntil() reads it under the same lock.
      result = std::move(answer);
    }
    cv_.notify_all();
  });
  runUiUntil([&] { return result.has_value(); });
  // The thread refers to locals of this call, so it must have ended before they go.
  caller.join();
  // The loop above returns only once the caller has set the result.
  return std::move(*result);  // NOLINT(bugprone-unchecked-optional-access)
}

// Null when no handler has that name; otherwise a pointer into the shell's own table.
const SchemeHandler* FakeShell::scheme(const std::string& name) const {
  auto it = schemes_.find(name);
  return it == schemes_.end() ? nullptr : &it->second;
}

Result<std::optional<int>> FakeShell::message(Window* parent, const MessageDialog& dialog) {
  // A dialog shown on the UI thread runs a loop of its own, which runs
  // whatever was posted meanwhile.
  if (onUiThread()) pumpUi();
  // Also noted on the parent, so that its calls() shows the message in order with "show" and
  // "focus". Without a FakeWindow as parent the cast gives null and this is skipped.
  if (auto* win = dynamic_cast<FakeWindow*>(parent)) win->recordMessage();
  std::lock_guard lock(mu_);
  // Recorded before the answer is looked up, so a dialog with no scripted answer still appears in
  // messages().
  messages_.push_back(dialog);
  appCalls_.push_back("message");
  return take(messageAnswers_, "message");
}

Result<std::vector<std::string>> FakeShell::openFiles(Window*, const OpenDialog& dialog) {
  if (onUiThread()) pumpUi();
  std::lock_guard lock(mu_);
  opens_.push_back(dialog);
  return take(openAnswers_, "open");
}

Result<std::optional<std::string>> FakeShell::saveFile(Window*, const SaveDialog& dialog) {
  if (onUiThread()) pumpUi();
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    saves_.push_back(dialog);
    // Serves one dialog. It runs after the dialog is recorded and before the answer is taken, so
    // the hook itself may still call answerSave().
    hook = std::exchange(saveDialogHook_, nullptr);
  }
  // Outside the lock: the hook drives the back end, which reports to this shell.
  if (hook) hook();
  std::lock_guard lock(mu_);
  return take(saveAnswers_, "save");
}

void FakeShell::answerMessage(Result<std::optional<int>> answer) {
  std::lock_guard lock(mu_);
  messageAnswers_.push_back(std::move(answer));
}

void FakeShell::answerOpen(Result<std::vector<std::string>> answer) {
  std::lock_guard lock(mu_);
  openAnswers_.push_back(std::move(answer));
}

void FakeShell::answerSave(Result<std::optional<std::string>> answer) {
  std::lock_guard lock(mu_);
  saveAnswers_.push_back(std::move(answer));
}

void FakeShell::whileSaveDialogOpen(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  saveDialogHook_ = std::move(hook);
}

std::vector<MessageDialog> FakeShell::messages() {
  std::lock_guard lock(mu_);
  return messages_;
}

std::vector<OpenDialog> FakeShell::opens() {
  std::lock_guard lock(mu_);
  return opens_;
}

std::vector<SaveDialog> FakeShell::saves() {
  std::lock_guard lock(mu_);
  return saves_;
}

Status FakeShell::openURL(const std::string& url) {
  std::lock_guard lock(mu_);
  // A URL that fails to open is not listed in openedURLs().
  if (openURLError_) return fail(*openURLError_);
  openedURLs_.push_back(url);
  return {};
}

void FakeShell::whileWatchStarting(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  watchHook_ = std::move(hook);
}

Result<std::unique_ptr<Watcher>> FakeShell::watch(const std::string& path, const WatchOptions&) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    // Taken out before it runs, so a watch started from inside the hook does not run it again.
    hook = std::exchange(watchHook_, nullptr);
  }
  // Outside the lock: the hook drives the back end, which reports to this shell.
  if (hook) hook();
  std::lock_guard lock(mu_);
  if (watchError_) return fail(*watchError_);
  auto watcher = std::make_shared<FakeWatcher>(path);
  watchers_.push_back(watcher);
  // The back end owns only the handle; the shell keeps the watcher itself, so watcher() can reach
  // it after the handle is gone.
  return std::unique_ptr<Watcher>(std::make_unique<WatcherHandle>(*this, watcher));
}

// Watchers are numbered from 0 in the order they were created; past the end the result is null.
std::shared_ptr<FakeWatcher> FakeShell::watcher(size_t index) {
  std::lock_guard lock(mu_);
  return index < watchers_.size() ? watchers_[index] : nullptr;
}

size_t FakeShell::watcherCount() {
  std::lock_guard lock(mu_);
  return watchers_.size();
}

std::vector<std::string> FakeShell::openedURLs() {
  std::lock_guard lock(mu_);
  return openedURLs_;
}

std::vector<std::string> FakeShell::recentPaths() {
  std::lock_guard lock(mu_);
  return recent_;
}

void FakeShell::recordEvent(SentEvent event) {
  std::lock_guard lock(mu_);
  events_.push_back(std::move(event));
  // Wakes waitForEvents(), which counts again after each event.
  cv_.notify_all();
}

void FakeShell::record(std::string call) {
  std::lock_guard lock(mu_);
  appCalls_.push_back(std::move(call));
}

std::vector<std::string> FakeShell::appCalls() {
  std::lock_guard lock(mu_);
  return appCalls_;
}

std::vector<SentEvent> FakeShell::events() {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<SentEvent> FakeShell::events(const std::string& name) {
  std::lock_guard lock(mu_);
  std::vector<SentEvent> out;
  for (const auto& event : events_)
    if (event.name == name) out.push_back(event);
  return out;
}

// Counts the events of this name recorded so far, not just new ones: after two earlier ones,
// waiting for the next takes a count of 3. False means the time ran out.
bool FakeShell::waitForEvents(const std::string& name, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] {
    size_t n = 0;
    for (const auto& event : events_) n += event.name == name;
    return n >= count;
  });
}

// --- Desktop and tray ---

namespace {

// Carries the number under which the shell keeps the tray's options, so destroyTray() can find
// them.
class FakeTray : public Tray {
 public:
  explicit FakeTray(int number) : number(number) {}
  const int number;
};

}  // namespace

Status FakeShell::showInFolder(const std::string& path) {
  // The real shell may wait for the file manager for seconds.
  forbidUiThread("showing a file in its folder");
  std::lock_guard lock(mu_);
  if (showInFolderError_) return fail(*showInFolderError_);
  shownInFolder_.push_back(path);
  return {};
}

std::vector<std::string> FakeShell::shownInFolder() {
  std::lock_guard lock(mu_);
  return shownInFolder_;
}

Result<std::unique_ptr<Tray>> FakeShell::createTray(const TrayOptions& options) {
  std::lock_guard lock(mu_);
  if (trayError_) return fail(*trayError_);
  // Numbers are not reused: after trays 1 and 2, destroying 1 and creating another gives 3. The
  // highest number in trays_ is thus the newest tray still shown.
  const int number = ++traysCreated_;
  trays_[number] = options;
  return std::unique_ptr<Tray>(std::make_unique<FakeTray>(number));
}

void FakeShell::destroyTray(std::unique_ptr<Tray> tray) {
  if (!tray) return;
  std::lock_guard lock(mu_);
  // The cast relies on the tray having come from createTray().
  trays_.erase(static_cast<FakeTray&>(*tray).number);
}

std::optional<TrayOptions> FakeShell::tray() {
  std::lock_guard lock(mu_);
  if (trays_.empty()) return std::nullopt;
  // The newest tray still shown, as the last entry has the highest number.
  return trays_.rbegin()->second;
}

size_t FakeShell::traysShown() {
  std::lock_guard lock(mu_);
  return trays_.size();
}

int FakeShell::traysCreated() {
  std::lock_guard lock(mu_);
  return traysCreated_;
}

// Plays a click on the newest tray's menu. Only top-level items are searched, and the last one
// with the label counts. False when there is no tray, no such item or no action on it.
bool FakeShell::chooseTrayItem(const std::string& label) {
  requireUiThread("choosing a tray item");
  std::function<void()> action;
  {
    std::lock_guard lock(mu_);
    if (trays_.empty()) return false;
    for (const auto& item : trays_.rbegin()->second.menu)
      if (!item.separator && item.label == label) action = item.action;
  }
  if (!action) return false;
  // Outside the lock: the action drives the back end, which reports here.
  action();
  return true;
}

}  // namespace ombrel::shell
