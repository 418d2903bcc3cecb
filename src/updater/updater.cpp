/*
 * Schedules automatic checks and carries out one update run at a time, from the check to the
 * relaunch. The timer and checkNow() both spawn a task that enters beginRun(), which joins the
 * current run or starts a new one in carryOut(). That task blocks in the run's wait() while the
 * window's calls arrive through callFrom(). When the run ends, endRun() closes it and arms the
 * timer again. The updater's own mutex guards its state, timer and current run, and is not held
 * while waiting for an answer. Automatic checks need start(), and after stop() no new run begins.
 */
#include "updater/updater.h"

#include <algorithm>

#include "updater/release_notes.h"
#include "updater/schedule.h"
#include "updater/views.h"

namespace ombrel::updater {
namespace {

using nlohmann::json;

constexpr const char* kOnlyTheWindow = "only the update window may call the updater";
constexpr const char* kBadArguments = "调用参数无效";

}  // namespace

Updater::Updater(UpdaterOptions options, UpdaterServices services)
    : options_(std::move(options)), services_(std::move(services)) {}

Updater::~Updater() {
  // Declared outside the block so that the timer is destroyed after the lock is released.
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mu_);
    timer = std::move(timer_);
  }
}

void Updater::start() {
  // Leftover backups are cleared even when updating is disabled.
  if (services_.removeOldBackups) services_.removeOldBackups();
  if (!enabled()) return;
  {
    std::lock_guard lock(mu_);
    ensureState();
    running_ = true;
  }
  if (services_.onResume)
    services_.onResume([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        std::lock_guard lock(self->mu_);
        self->reschedule();
      }
    });
  std::lock_guard lock(mu_);
  reschedule();
}

void Updater::stop() {
  std::shared_ptr<UpdateRun> run;
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mu_);
    running_ = false;
    // Separate from the running flag, which is also false before start(), when checkNow() still
    // works. Nothing clears this one again.
    stopped_ = true;
    timer = std::move(timer_);
    due_.reset();
    run = current_;
  }
  // A run blocked in wait() wakes with "close" and ends through endRun(), which arms no timer now
  // that the updater is not running.
  if (run) run->cancellation()->cancel();
}

void Updater::checkNow() {
  // Spawned because beginRun() returns only after the user has answered.
  services_.spawn([self = shared_from_this()] { self->beginRun(true); });
}

bool Updater::enabled() { return services_.enabled && services_.enabled(); }

bool Updater::automaticChecks() {
  std::lock_guard lock(mu_);
  ensureState();
  return state_.checksOn();
}

void Updater::setAutomaticChecks(bool on) {
  std::lock_guard lock(mu_);
  ensureState();
  state_.automaticChecks = on;
  saveState();
  reschedule();
}

std::optional<WallTime> Updater::lastCheck() {
  std::lock_guard lock(mu_);
  ensureState();
  return state_.lastCheck;
}

bool Updater::installedUpdate() {
  std::lock_guard lock(mu_);
  return installed_.has_value();
}

std::optional<WallTime> Updater::nextCheck() {
  std::lock_guard lock(mu_);
  return timer_ ? due_ : std::nullopt;
}

// Needs the lock held, like saveState() and reschedule(). The flag is set before reading, so a
// file that cannot be read is not tried again and the defaults stand.
void Updater::ensureState() {
  if (stateLoaded_) return;
  stateLoaded_ = true;
  if (!options_.statePath.empty()) state_ = readState(options_.statePath);
}

void Updater::saveState() {
  // A state that cannot be written stays changed in memory for this run.
  if (!options_.statePath.empty()) (void)writeState(options_.statePath, state_);
}

void Updater::reschedule() {
  // The pending timer only ever spawns a task, so waiting for it here
  // cannot wait for this lock.
  timer_.reset();
  due_.reset();
  // No timer is armed during a run, as endRun() comes back here afterwards, nor once an update is
  // installed and waits for the relaunch.
  if (!running_ || current_ || installed_ || !state_.checksOn()) return;
  WallTime now = services_.clock->now();
  // With a 24-hour interval, a last check 30 hours ago and a failure 10 minutes ago, the check
  // itself is overdue but the retry pause leaves 50 minutes.
  auto delay = nextCheckDelay(now, state_.lastCheck, failed_, options_.interval);
  due_ = now + std::chrono::duration_cast<WallTime::duration>(delay);
  // The callback must only spawn: beginRun() destroys this timer and may block for as long as a
  // window is open.
  timer_ = services_.clock->after(delay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->services_.spawn([self] { self->beginRun(false); });
  });
}

// A user's request during a run makes that run the user's and brings its window forward, while an
// automatic one is dropped. The test and the setting of the current run share one lock, so two
// callers cannot both start a run.
void Updater::beginRun(bool user) {
  std::shared_ptr<UpdateRun> existing, run;
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    if (current_) {
      if (!user) return;
      current_->markUser();
      existing = current_;
    } else {
      // A user's request goes on even so, and is offered the relaunch instead of a new check.
      if (!user && installed_) return;
      ensureState();
      run = current_ = std::make_shared<UpdateRun>(user);
      timer = std::move(timer_);
      due_.reset();
    }
  }
  if (existing) return present(existing, true);
  timer.reset();
  carryOut(run);
}

void Updater::carryOut(const std::shared_ptr<UpdateRun>& run) {
  // Its destructor ends the run on every way out of this function, so no return can leave the
  // current run set and the timer unarmed.
  struct Ending {
    Updater* updater;
    const std::shared_ptr<UpdateRun>& run;
    ~Ending() { updater->endRun(run); }
  } ending{this, run};

  if (!enabled()) {
    setView(run, unavailableView(options_.developmentRun));
    present(run, run->user());
    run->wait();
    return;
  }
  bool installed = false;
  {
    std::lock_guard lock(mu_);
    installed = installed_.has_value();
  }
  if (installed) return offerRelaunch(run);

  setView(run, checkingView());
  // A background check shows nothing yet. Whether the run is the user's is asked anew at each
  // step, because beginRun() can change it while the check is going on.
  if (run->user()) present(run, true);
  auto checked = services_.check(run->cancellation());
  // A cancelled check counts as neither success nor failure, so the times that set the next check
  // stay as they were.
  if (run->cancelled()) return;

  UpdaterState state;
  {
    std::lock_guard lock(mu_);
    WallTime now = services_.clock->now();
    if (checked) {
      failed_.reset();
      state_.lastCheck = now;
      saveState();
    } else {
      // Kept in memory only, so the pause after a failure does not outlast the process.
      failed_ = now;
    }
    // Copied under the lock, so that the decisions below use one consistent state.
    state = state_;
  }

  if (!checked) {
    if (!run->user()) return;
    setView(run, errorView(/*installing=*/false, checked.error().text()));
    present(run, true);
    run->wait();
    return;
  }

  // The check succeeded but brought no release to offer.
  if (!*checked) {
    if (!run->user()) return;
    setView(run, upToDateView(options_.currentVersion));
    present(run, true);
    run->wait();
    return;
  }

  const Feed& feed = **checked;
  if (!run->user()) {
    // Skipping holds only for background runs; a user who asks sees the version again. It is
    // tested before automatic downloads, so a skipped version is not installed unasked.
    if (feed.version == state.skippedVersion) return;
    if (state.automaticDownloads) return installIn(run, feed);
  }
  setView(run, availableView(feed.version, options_.currentVersion, renderReleaseNotes(feed.notes),
                             state.automaticDownloads));
  present(run, run->user());
  Answer answer = run->wait();
  if (answer.action == "close") return;
  {
    std::lock_guard lock(mu_);
    // The checkbox is saved with "skip" as well as "install", but closing the window leaves it
    // unchanged.
    state_.automaticDownloads = answer.checked;
    if (answer.action == "skip") state_.skippedVersion = feed.version;
    saveState();
  }
  if (answer.action == "install") installIn(run, feed);
}

void Updater::installIn(const std::shared_ptr<UpdateRun>& run, const Feed& feed) {
  setView(run, downloadingView(0, 0));
  // The callback borrows the run by reference and must not be called after the install has
  // returned. With 5 of 10 bytes it shows the download, with 10 of 10 the installing view.
  Status installed = services_.install(feed, run->cancellation(), [this, &run](int64_t done, int64_t total) {
    setView(run, done < total ? downloadingView(done, total) : installingView());
  });
  // Files that are in place stay installed, even if the window was closed
  // at the last moment.
  if (installed) {
    std::lock_guard lock(mu_);
    // From here on automatic runs stop and a user's request leads straight to the relaunch offer.
    installed_ = feed;
  }
  if (run->cancelled()) return;
  // A background install whose window was never shown ends silently, whether it worked or failed.
  bool visible = run->user() || run->shown();
  if (installed) {
    if (visible) offerRelaunch(run);
    return;
  }
  if (!visible) return;
  setView(run, errorView(/*installing=*/true, installed.error().text()));
  present(run, run->user());
  run->wait();
}

void Updater::offerRelaunch(const std::shared_ptr<UpdateRun>& run) {
  std::string version;
  {
    std::lock_guard lock(mu_);
    if (installed_) version = installed_->version;
  }
  setView(run, readyView(version));
  present(run, run->user());
  // Called before the run has ended, so its window is still attached. A cancelled run yields
  // "close" and does not relaunch.
  if (run->wait().action == "relaunch" && services_.relaunch) services_.relaunch();
}

void Updater::endRun(const std::shared_ptr<UpdateRun>& run) {
  run->end();
  std::lock_guard lock(mu_);
  // Must come before the rescheduling, which arms nothing while a run is current.
  if (current_ == run) current_.reset();
  reschedule();
}

void Updater::setView(const std::shared_ptr<UpdateRun>& run, View view) {
  // The window takes its new size before it shows the new content.
  bool release = view.release();
  // Without a window no size is recorded here; present() does that once it has opened one.
  if (auto window = run->window(); window && run->switchSize(release)) {
    WindowSize size = initialSize(release);
    window->resize(size.width, size.height, /*centre=*/true);
  }
  run->setView(std::move(view));
}

// Opens the window on first use and afterwards only shows it again, so callers set the view
// beforehand.
void Updater::present(const std::shared_ptr<UpdateRun>& run, bool focus) {
  if (run->cancelled()) return;
  auto window = run->window();
  if (!window) {
    View view = run->view();
    WindowSize size = initialSize(view.release());
    shell::UpdateWindowOptions options;
    options.title = kWindowTitle;
    options.width = size.width;
    options.height = size.height;
    options.view = viewJson(view);
    options.texts = pageTexts();
    options.iconDataUrl = options_.iconDataUrl;
    shell::UpdateWindowListeners listeners;
    // The run holds the window, so listeners holding the run in turn could keep both alive.
    std::weak_ptr<Updater> weak = weak_from_this();
    std::weak_ptr<UpdateRun> weakRun = run;
    listeners.call = [weak, weakRun](shell::UpdateWindow* caller, const std::string& operation,
                                     const json& args) -> Result<json> {
      auto self = weak.lock();
      auto owner = weakRun.lock();
      if (!self || !owner) return fail(kOnlyTheWindow);
      return self->callFrom(owner, caller, operation, args);
    };
    // Closing the window cancels the run it was made for.
    listeners.closed = [weakRun](shell::UpdateWindow*) {
      if (auto owner = weakRun.lock()) owner->cancellation()->cancel();
    };
    window = services_.openWindow ? services_.openWindow(options, std::move(listeners)) : nullptr;
    // Without a window nobody can answer: the run ends as if it was closed.
    if (!window) return run->cancellation()->cancel();
    run->attach(window);
    // Records the size class the window was opened with, so a later fit of the same class does not
    // centre it again.
    run->switchSize(view.release());
    // A view set while the window was being made reaches it now.
    if (View now = run->view(); now.prompt != view.prompt || now.title != view.title) window->publish(viewJson(now));
  }
  run->markShown();
  window->show(focus);
}

Result<json> Updater::windowCall(shell::UpdateWindow* caller, const std::string& operation, const json& args) {
  std::shared_ptr<UpdateRun> run;
  {
    std::lock_guard lock(mu_);
    run = current_;
  }
  // Stricter than the test in callFrom(): a run without a window yet is refused, since nothing
  // here ties the caller to it.
  if (!run || !run->ownsWindow(caller)) return fail(kOnlyTheWindow);
  return callFrom(run, caller, operation, args);
}

Result<json> Updater::callFrom(const std::shared_ptr<UpdateRun>& run, shell::UpdateWindow* caller,
                               const std::string& operation, const json& args) {
  {
    std::lock_guard lock(mu_);
    // A listener can outlive its run, so its calls are refused once another run is current. The
    // run may still end right after this test, which is why respond() tests for that again under
    // its own lock.
    if (run != current_) return fail(kOnlyTheWindow);
  }
  if (!run->mayCall(caller)) return fail(kOnlyTheWindow);
  if (operation == "watch") return viewJson(run->view());
  if (operation == "fit") {
    if (!args.is_array() || args.size() != 2 || !args[0].is_number() || !args[1].is_number())
      return fail(kBadArguments);
    // Clamped before the cast, as converting a double outside the range of int is undefined: -5
    // becomes 0 and 1e9 becomes 100000.
    auto dimension = [](const json& value) { return static_cast<int>(std::clamp(value.get<double>(), 0.0, 100000.0)); };
    bool release = run->view().release();
    WindowSize size = fitWindow(release, dimension(args[0]), dimension(args[1]));
    bool centre = run->switchSize(release);
    if (auto window = run->window()) window->resize(size.width, size.height, centre);
    return json(nullptr);
  }
  if (operation == "respond") {
    // The types are checked first because get() throws on a mismatch.
    if (!args.is_array() || args.size() != 3 || !args[0].is_number_integer() || !args[1].is_string() ||
        !args[2].is_boolean())
      return fail(kBadArguments);
    // A refused answer is a normal result of false, not an error.
    return json(run->respond(args[0].get<int>(), args[1].get<std::string>(), args[2].get<bool>()));
  }
  return fail(kBadArguments);
}

}  // namespace ombrel::updater
