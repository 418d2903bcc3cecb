// Update runs and the schedule of automatic checks, against a clock the
// test moves and a scripted check and installation: when checks run, what
// automatic runs keep quiet about, what the window shows and asks, the
// prompt numbers that make each answer count once, and who may answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/fake/fake_shell.h"
#include "support/scratch.h"
#include "unit/updater_fake_clock.h"
#include "updater/updater.h"

namespace ombrel::updater {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shell::FakeUpdateWindow;
using testing::FakeClock;
using testing::Scratch;

// The parse result is dereferenced unchecked, so pass only valid RFC 3339 text. The cast brings it
// to the duration of WallTime, so that tests can compare it directly with the clock and with
// stored times.
WallTime at(const char* rfc3339) { return std::chrono::time_point_cast<WallTime::duration>(*parseRfc3339(rfc3339)); }

// Only the version and the notes vary, because the scripted installation below reads nothing but
// the version; the package is there to make the feed complete.
Feed offer(const std::string& version, const std::string& notes = "") {
  Feed feed;
  feed.version = version;
  feed.notes = notes;
  feed.package = {"https://example.invalid/ombrel.tar.gz", 100, "sig"};
  return feed;
}

// The scripted check and installation run in tasks of the fake shell while the test body runs on
// its own thread. They meet through mu and cv: a task counts itself, then waits there while its
// hold flag is set, and the test waits for the count, looks at the window and lets the task go on.
// Once shell.joinTasks() has returned, a test may read and change the scripted values without the
// lock.
class UpdateRuns : public ::testing::Test {
 protected:
  UpdateRuns() : clock(at("2025-03-01T10:00:00Z")) {}
  ~UpdateRuns() override {
    // Whatever still waits for an answer ends with its window.
    for (auto& window : shell.updateWindows()) window->userCloses();
    // The tasks reach mu, cv and the scripted answers through the captured this, so they have to
    // end here, before the members are destroyed.
    shell.joinTasks();
  }

  // The updater over the scripted services; `start` starts it as the shell would.
  std::shared_ptr<Updater> make(bool start = true) {
    UpdaterOptions options;
    options.currentVersion = "1.0.0";
    // Each call uses the same file, so a second make() in one test acts as a restart that finds
    // what the first updater stored.
    options.statePath = statePath;
    // Copied at this point, so a test sets development before calling make(); enabledNow below is
    // read afresh at each call.
    options.developmentRun = development;
    UpdaterServices services;
    services.enabled = [this] { return enabledNow; };
    services.check = [this](const std::shared_ptr<Cancellation>& cancel) -> Result<std::optional<Feed>> {
      // Declared before the lock and therefore destroyed after it: mu is free again when the
      // callback is removed, and a cancellation arriving at that moment can still take it.
      Wakes wakes(*this, cancel);
      std::unique_lock lock(mu);
      // Counted and announced before the wait, so a test that sees checks == 1 knows that the
      // check has begun, even while it is held.
      ++checks;
      cv.notify_all();
      // The condition covers both ways out, release by the test and cancellation, so a spurious
      // wake just goes back to waiting.
      if (holdCheck) cv.wait(lock, [&] { return !holdCheck || cancel->cancelled(); });
      // Cancellation wins over the scripted answer, also when the check was not held.
      if (cancel->cancelled()) return fail("cancelled");
      return checkAnswer;
    };
    services.install = [this](const Feed& feed, const std::shared_ptr<Cancellation>& cancel,
                              const Progress& progress) -> Status {
      Wakes wakes(*this, cancel);
      // Reported before the version is recorded: a test that finds installs filled knows that 40
      // of 100 bytes has already been passed to the updater.
      progress(40, 100);
      std::unique_lock lock(mu);
      installs.push_back(feed.version);
      cv.notify_all();
      if (holdInstall) cv.wait(lock, [&] { return !holdInstall || cancel->cancelled(); });
      if (cancel->cancelled()) return fail("cancelled");
      // The callback leads back into the updater, so it runs without mu. That leaves installAnswer
      // to be read without the lock as well, which is why tests set it before the run starts.
      lock.unlock();
      progress(100, 100);
      return installAnswer;
    };
    // Only counts the request; the test process goes on, so a test can check afterwards that the
    // run ended and its window closed.
    services.relaunch = [this] {
      std::lock_guard lock(mu);
      ++relaunches;
    };
    // Going through the shell is what lets shell.joinTasks() wait for the updater's work.
    services.spawn = [this](std::function<void()> task) { shell.spawn(std::move(task)); };
    services.openWindow = [this](const shell::UpdateWindowOptions& o, shell::UpdateWindowListeners l) {
      return shell.createUpdateWindow(o, std::move(l));
    };
    services.onResume = [this](std::function<void()> listener) { shell.onResume(std::move(listener)); };
    services.removeOldBackups = [this] { ++cleanups; };
    services.clock = &clock;
    auto updater = std::make_shared<Updater>(options, services);
    if (start) updater->start();
    return updater;
  }

  // Wakes the scripted check or installation when its run is cancelled.
  struct Wakes {
    Wakes(UpdateRuns& test, const std::shared_ptr<Cancellation>& cancel) : cancel_(cancel) {
      // Taking mu before notifying matters: otherwise the notification could fall between a
      // waiter's look at cancelled() and its going to sleep, and the held task would not wake.
      id_ = cancel->onCancel([&test] {
        std::lock_guard lock(test.mu);
        test.cv.notify_all();
      });
    }
    // Ends the registration with the scripted call, so that a later cancellation of the same run
    // does not reach back into the fixture. The shared pointer keeps the cancellation alive until
    // then.
    ~Wakes() { cancel_->remove(id_); }
    std::shared_ptr<Cancellation> cancel_;
    int id_;
  };

  void let(std::function<void()> change) {
    {
      // The change happens under mu, so a held task sees it either when it tests its condition or
      // when the notification after the block wakes it.
      std::lock_guard lock(mu);
      change();
    }
    cv.notify_all();
  }
  // The condition runs with mu held: it may read checks and installs directly, but must not call
  // checkCount(), which would lock mu a second time. It gives false when five seconds pass without
  // success, so callers wrap it in ASSERT_TRUE.
  bool waitFor(std::function<bool()> done) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 5s, done);
  }
  int checkCount() {
    std::lock_guard lock(mu);
    return checks;
  }

  // Waits for a first window, then gives the newest one, or null if none came. It uses EXPECT
  // because a gtest ASSERT cannot be used in a function that returns a value.
  std::shared_ptr<FakeUpdateWindow> onlyWindow() {
    EXPECT_TRUE(shell.waitForUpdateWindows(1));
    auto windows = shell.updateWindows();
    return windows.empty() ? nullptr : windows.back();
  }

  // Answers the window's current prompt with `action`.
  void answer(const std::shared_ptr<FakeUpdateWindow>& window, const std::string& action, bool checked = false) {
    // The prompt number is fetched right before it is used, so the answer goes to whatever is
    // shown now. Callers first wait for the title they mean to answer; otherwise the answer could
    // land on an earlier view.
    json view = window->call("watch").value();
    auto accepted = window->call("respond", json::array({view["prompt"], action, checked}));
    // Two different failures: the call itself may return an error, or it may succeed with false
    // because the answer was not taken. The ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(accepted) << accepted.error().text();
    EXPECT_EQ(*accepted, true) << action;
  }

  // Reads the file and not the updater, so it proves that a value would survive a restart.
  UpdaterState stored() { return readState(statePath); }
  // Tests call this before make(), so that the updater finds the state when it is created and
  // started.
  void store(const UpdaterState& state) { ASSERT_TRUE(writeState(statePath, state)); }

  Scratch data;
  // Initialised from data, so data has to stay declared above it.
  std::string statePath = data / "Ombrel/updater.json";
  shell::FakeShell shell;
  FakeClock clock;
  bool enabledNow = true;
  bool development = false;

  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu, like installs, the hold flags and relaunches, while tasks are running.
  int checks = 0;
  bool holdCheck = false;
  // By default the check succeeds and finds no update, which is an empty optional and not an
  // error.
  Result<std::optional<Feed>> checkAnswer = std::optional<Feed>();
  std::vector<std::string> installs;
  bool holdInstall = false;
  // Left as it is, this means a successful installation.
  Status installAnswer;
  int relaunches = 0;
  int cleanups = 0;
};

TEST_F(UpdateRuns, FirstAutomaticCheckRunsTenSecondsAfterStartAndQuietlyRecordsTheTime) {
  auto updater = make();
  // Read straight after make() without joining any task, so the cleanup has to take place within
  // start() itself.
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(updater->nextCheck(), clock.now() + 10s);
  // One second short of the ten. Advancing fires the timers that have come due, and the join then
  // waits for a check they may have started, so the count is final when it is read.
  clock.advance(9s);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 0);

  clock.advance(1s);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 1);
  EXPECT_TRUE(shell.updateWindows().empty());
  // The clock stands still while the check runs, so the recorded time equals now exactly.
  EXPECT_EQ(updater->lastCheck(), clock.now());
  EXPECT_EQ(stored().lastCheck, clock.now());
  // The next one is a day later.
  EXPECT_EQ(updater->nextCheck(), clock.now() + 24h);
  clock.advance(24h);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 2);
}

TEST_F(UpdateRuns, FailedAutomaticCheckIsRetriedAnHourLaterAndKeepsTheLastCheck) {
  UpdaterState state;
  // Thirty hours is more than the daily interval, so the check is overdue and comes after the
  // shortest delay, ten seconds.
  state.lastCheck = clock.now() - 30h;
  store(state);
  // An automatic run keeps this error to itself: no window opens, and the failure shows only in
  // the earlier retry.
  checkAnswer = std::unexpected(Error::message("ovato: checking for updates: GET x: 500 Internal Server Error"));
  auto updater = make();
  clock.advance(10s);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 1);
  EXPECT_TRUE(shell.updateWindows().empty());
  EXPECT_EQ(updater->lastCheck(), state.lastCheck);
  // The retry counts from the failure. Had the failure been recorded as a check, the next one
  // would be 24 hours away.
  EXPECT_EQ(updater->nextCheck(), clock.now() + 1h);

  // 59 minutes leaves the retry one minute short; the further minute below makes it due.
  clock.advance(59min);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 1);
  // A plain assignment is enough here, because no task is running after the join.
  checkAnswer = std::optional<Feed>();
  clock.advance(1min);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 2);
  EXPECT_EQ(updater->lastCheck(), clock.now());
}

TEST_F(UpdateRuns, SwitchedOffNothingRunsAutomaticallyAcrossRestartsButTheUserMayStillCheck) {
  auto updater = make();
  EXPECT_TRUE(updater->automaticChecks());
  // Takes effect at once: the pending check is dropped, and the choice is in the file for the next
  // start.
  updater->setAutomaticChecks(false);
  EXPECT_FALSE(updater->nextCheck());
  clock.advance(72h);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 0);
  EXPECT_EQ(stored().automaticChecks, false);

  // The first updater still exists beside this one, but its checks are off, so the single check
  // counted below can only come from the user's request.
  auto restarted = make();
  EXPECT_FALSE(restarted->automaticChecks());
  EXPECT_FALSE(restarted->nextCheck());

  restarted->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("已是最新版本！"));
  EXPECT_EQ(checkCount(), 1);
  answer(window, "ok");
  shell.joinTasks();

  // Switching on again schedules the next check a day after this one.
  restarted->setAutomaticChecks(true);
  EXPECT_EQ(restarted->nextCheck(), clock.now() + 24h);
}

TEST_F(UpdateRuns, ResumeAndAClockSetBackReschedule) {
  auto updater = make();
  clock.advance(10s);
  shell.joinTasks();
  ASSERT_EQ(checkCount(), 1);
  const WallTime checked = clock.now();

  // Asleep for 30 hours: the timer did not run meanwhile; waking makes the check due.
  clock.sleep(30h);
  shell.resume();
  // 30 hours since the last check is more than a day, so what remains is the ten second minimum.
  EXPECT_EQ(updater->nextCheck(), clock.now() + 10s);

  // A clock set back before the last check counts a day from now.
  clock.set(checked - 5h);
  shell.resume();
  // The last check now lies five hours in the future. Simply adding a day to it would put the next
  // one 29 hours away, so the delay is limited to 24.
  EXPECT_EQ(updater->nextCheck(), clock.now() + 24h);
}

TEST_F(UpdateRuns, NothingIsScheduledWhenUpdatingIsNotEnabled) {
  // Set before make(), because start() already decides whether to schedule. Old backups are
  // removed all the same.
  enabledNow = false;
  auto updater = make();
  EXPECT_EQ(cleanups, 1);
  EXPECT_FALSE(updater->nextCheck());
  // Not only is no time reported, there is also no timer left on the clock that could fire later.
  EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(UpdateRuns, SkippedVersionIsNotOfferedAutomaticallyButIsToTheUser) {
  UpdaterState state;
  state.skippedVersion = "2.0.0";
  store(state);
  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  auto updater = make();
  clock.advance(10s);
  shell.joinTasks();
  // The check did run and found the version; only the offer is suppressed. Without this line the
  // missing window could also mean that nothing had run.
  EXPECT_EQ(checkCount(), 1);
  EXPECT_TRUE(shell.updateWindows().empty());

  // The same stored skip and the same feed as before, so the request by the user is the only
  // difference.
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("Ombrel 有新版本可用！"));
  answer(window, "later");
  shell.joinTasks();
  EXPECT_TRUE(installs.empty());
}

TEST_F(UpdateRuns, AutomaticDownloadsInstallWithoutAWindowAndTheNextUserCheckOffersTheRelaunch) {
  UpdaterState state;
  state.automaticDownloads = true;
  store(state);
  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  auto updater = make();
  clock.advance(10s);
  shell.joinTasks();
  // Comparing the whole list also proves that the version was installed once and not twice.
  EXPECT_EQ(installs, std::vector<std::string>{"2.0.0"});
  EXPECT_TRUE(shell.updateWindows().empty());
  EXPECT_TRUE(updater->installedUpdate());
  // An installed update ends the schedule for this run.
  EXPECT_FALSE(updater->nextCheck());

  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("可以重新启动了"));
  EXPECT_EQ(window->view()["message"], "Ombrel 2.0.0 已安装，将在下次打开 Ombrel 时启动。立即重新启动即可开始使用。");
  // Still the one automatic check: with an update already installed, the user's request leads
  // straight to the relaunch prompt without asking the service again.
  EXPECT_EQ(checkCount(), 1);
  answer(window, "relaunch");
  shell.joinTasks();
  EXPECT_EQ(relaunches, 1);
  EXPECT_TRUE(window->closed());
}

TEST_F(UpdateRuns, UserCheckOffersInstallsShowsProgressAndRelaunches) {
  checkAnswer = std::optional<Feed>(offer("2.0.0", "# 新功能\n\n- 更快"));
  // Holds the installation after its first progress report, so that the download view stands still
  // while it is examined.
  holdInstall = true;
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("Ombrel 有新版本可用！"));
  // From here on, offer is the view and hides the helper function of that name.
  json offer = window->view();
  EXPECT_EQ(offer["message"], "Ombrel 2.0.0 现已推出，你当前的版本是 1.0.0。要现在安装吗？");
  // The notes arrive as Markdown and reach the window as HTML. Having notes is also what sets
  // release, and with it the large size.
  EXPECT_EQ(offer["notes"], "<h1>新功能</h1><ul><li>更快</li></ul>");
  EXPECT_TRUE(offer["release"]);
  EXPECT_TRUE(offer["checkbox"]);
  EXPECT_FALSE(offer["checked"]);
  // The order of the array is checked, the order of the members inside a button is not. Later
  // carries the cancel role and install is the default.
  EXPECT_EQ(offer["buttons"], json::parse(R"([
    {"action":"skip","label":"跳过这个版本","default":false,"cancel":false,"aside":true,"disabled":false},
    {"action":"later","label":"稍后提醒我","default":false,"cancel":true,"aside":false,"disabled":false},
    {"action":"install","label":"安装更新","default":true,"cancel":false,"aside":false,"disabled":false}])"));
  // A user check takes the focus from the start; the offer with notes
  // takes the large size, centred.
  EXPECT_EQ(window->options().view["title"], "正在检查更新…");
  // These options are the ones the window was created with, not its present size: it opened small
  // for the check and was resized to 620 by 440 for the offer.
  EXPECT_EQ(window->options().width, 480);
  EXPECT_EQ(window->options().height, 148);

  answer(window, "install");
  ASSERT_TRUE(window->waitForTitle("正在下载更新…"));
  ASSERT_TRUE(waitFor([&] { return !installs.empty(); }));
  // The script reports 40 of 100 bytes. Both round to 0.0 MB, while the bar gets the exact
  // fraction, 40 / 100 = 0.4.
  EXPECT_EQ(window->view()["message"], "0.0 MB / 0.0 MB");
  EXPECT_EQ(window->view()["progress"], 0.4);
  // The download view is small again, centred after the switch.
  EXPECT_EQ(window->calls(),
            (std::vector<std::string>{"focus", "resize 620 440", "centre", "focus", "resize 480 148", "centre"}));

  let([&] { holdInstall = false; });
  ASSERT_TRUE(window->waitForTitle("可以重新启动了"));
  answer(window, "relaunch");
  shell.joinTasks();
  EXPECT_EQ(relaunches, 1);
  EXPECT_TRUE(updater->installedUpdate());
  EXPECT_EQ(stored().automaticDownloads, false);
}

TEST_F(UpdateRuns, AnswersToTheOfferAreRemembered) {
  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  auto updater = make();

  // "稍后提醒我" with the box ticked turns automatic downloads on.
  updater->checkNow();
  auto first = onlyWindow();
  ASSERT_TRUE(first->waitForTitle("Ombrel 有新版本可用！"));
  // Without notes the offer keeps the small size and has no notes.
  EXPECT_FALSE(first->view()["release"]);
  EXPECT_EQ(first->options().width, 480);
  // The box counts with every button of the offer, so putting the update off can still turn
  // automatic downloads on for the next time.
  answer(first, "later", true);
  shell.joinTasks();
  EXPECT_TRUE(stored().automaticDownloads);
  EXPECT_TRUE(installs.empty());
  EXPECT_TRUE(first->closed());

  // "跳过这个版本" stores the version; the box, now shown ticked, is stored as answered.
  updater->checkNow();
  // Closed windows stay in the shell's list, so the second run's window is the one at index 1.
  ASSERT_TRUE(shell.waitForUpdateWindows(2));
  auto second = shell.updateWindows()[1];
  ASSERT_TRUE(second->waitForTitle("Ombrel 有新版本可用！"));
  EXPECT_TRUE(second->view()["checked"]);
  // The box was shown ticked and is answered unticked, so the stored true has to go back to false
  // together with the skip.
  answer(second, "skip", false);
  shell.joinTasks();
  EXPECT_EQ(stored().skippedVersion, "2.0.0");
  EXPECT_FALSE(stored().automaticDownloads);
  EXPECT_TRUE(installs.empty());
}

TEST_F(UpdateRuns, UserSeesCheckAndInstallErrorsWithTheirText) {
  checkAnswer = std::unexpected(Error::message("ovato: checking for updates: incomplete manifest"));
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("更新出错！"));
  EXPECT_EQ(window->view()["message"], "检查更新时出错，请稍后再试。");
  // The message is a general sentence for the user; the detail carries the error text unchanged.
  EXPECT_EQ(window->view()["detail"], "ovato: checking for updates: incomplete manifest");
  answer(window, "ok");
  shell.joinTasks();
  // A failed check leaves no time behind, also when the user asked for it.
  EXPECT_FALSE(updater->lastCheck());

  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  // Set between the runs, after the join and before the next request, since the scripted
  // installation reads it without the lock.
  installAnswer =
      std::unexpected(Error::message("ovato: installing the update: the update is not signed with the app's key"));
  updater->checkNow();
  ASSERT_TRUE(shell.waitForUpdateWindows(2));
  auto second = shell.updateWindows()[1];
  ASSERT_TRUE(second->waitForTitle("Ombrel 有新版本可用！"));
  answer(second, "install");
  ASSERT_TRUE(second->waitForTitle("更新出错！"));
  EXPECT_EQ(second->view()["message"], "安装更新时出错，请稍后再试。");
  EXPECT_EQ(second->view()["detail"], "ovato: installing the update: the update is not signed with the app's key");
  answer(second, "ok");
  shell.joinTasks();
  EXPECT_FALSE(updater->installedUpdate());
  // The check itself succeeded, so its time is recorded even though the installation failed
  // afterwards.
  EXPECT_EQ(updater->lastCheck(), clock.now());
}

TEST_F(UpdateRuns, ClosingTheWindowDuringTheDownloadCancelsItSilently) {
  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  holdInstall = true;
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("Ombrel 有新版本可用！"));
  answer(window, "install");
  // Makes sure the installation is under way before the window closes; otherwise the test might
  // only cover closing an offer.
  ASSERT_TRUE(waitFor([&] { return !installs.empty(); }));
  window->userCloses();
  shell.joinTasks();
  EXPECT_FALSE(updater->installedUpdate());
  // The scripted installation ends with an error when cancelled, but that error must not open a
  // window of its own.
  EXPECT_EQ(shell.updateWindows().size(), 1u);
  // The schedule goes on.
  EXPECT_TRUE(updater->nextCheck());
}

TEST_F(UpdateRuns, CancelButtonDuringTheCheckEndsTheRunAtOnce) {
  holdCheck = true;
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("正在检查更新…"));
  // -1 stands for progress without a known fraction, the same value downloadingView gives when the
  // total is zero.
  EXPECT_EQ(window->view()["progress"], -1);
  answer(window, "cancel");
  // holdCheck is still set, so only the cancellation can free the check; if the button did not
  // cancel the run, this join would not return.
  shell.joinTasks();
  EXPECT_TRUE(window->closed());
  EXPECT_FALSE(updater->lastCheck());
}

TEST_F(UpdateRuns, SecondUserCheckBringsTheOneWindowForward) {
  holdCheck = true;
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  // Waits until the first run is inside its check, so that the second request surely meets a run
  // in progress.
  ASSERT_TRUE(waitFor([&] { return checks == 1; }));
  updater->checkNow();
  // The second call's task ends once it brought the window forward.
  for (int i = 0; i < 500 && window->calls().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  // One focus from opening the window and one from the second request. Together with the single
  // check counted below, this shows that the second request joined the run.
  EXPECT_EQ(window->calls(), (std::vector<std::string>{"focus", "focus"}));
  let([&] { holdCheck = false; });
  ASSERT_TRUE(window->waitForTitle("已是最新版本！"));
  answer(window, "ok");
  shell.joinTasks();
  EXPECT_EQ(shell.updateWindows().size(), 1u);
  EXPECT_EQ(checkCount(), 1);
}

TEST_F(UpdateRuns, WhenTheApplicationEndsTheRunIsCancelledAndNothingMoreRuns) {
  holdCheck = true;
  auto updater = make();
  // Registering makes the updater known to the shell, so that finalQuit() can tell it that the
  // application ends.
  shell.registerPlugin("updater", updater);
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(waitFor([&] { return checks == 1; }));
  // The check stays held throughout, so the run can only end because quitting cancels it.
  shell.finalQuit();
  // The run's task ends without an answer.
  shell.joinTasks();
  EXPECT_TRUE(window->closed());
  EXPECT_FALSE(updater->nextCheck());
  // Both ways to start a run are tried after the end, a request by the user and two days of clock
  // time; neither may add a check or a window.
  updater->checkNow();
  clock.advance(48h);
  shell.joinTasks();
  EXPECT_EQ(checkCount(), 1);
  EXPECT_EQ(shell.updateWindows().size(), 1u);
}

TEST_F(UpdateRuns, UserCheckDuringAnAutomaticRunShowsItsWindow) {
  holdCheck = true;
  auto updater = make();
  clock.advance(10s);
  // Waits until the automatic check is running, so that the user's request comes in the middle of
  // it and not before or after.
  ASSERT_TRUE(waitFor([&] { return checks == 1; }));
  EXPECT_TRUE(shell.updateWindows().empty());
  updater->checkNow();
  auto window = onlyWindow();
  EXPECT_EQ(window->options().view["title"], "正在检查更新…");
  let([&] { holdCheck = false; });
  // Now the user's run: the answer is shown.
  ASSERT_TRUE(window->waitForTitle("已是最新版本！"));
  answer(window, "ok");
  shell.joinTasks();
  // The request took over the check already running and did not start another.
  EXPECT_EQ(checkCount(), 1);
}

TEST_F(UpdateRuns, AutomaticOfferOpensWithoutTakingFocus) {
  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  auto updater = make();
  // No join after this: the run goes on to wait for an answer to its offer, so joining before the
  // answer would block.
  clock.advance(10s);
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("Ombrel 有新版本可用！"));
  // The window holds its view before it is shown.
  std::vector<std::string> calls;
  // The title can therefore be visible a moment before the call is recorded. Polls up to 500 times
  // 10 ms, about five seconds.
  for (int i = 0; i < 500 && (calls = window->calls()).empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(calls.empty());
  // A run started by the user records focus here; an automatic one may only show its window.
  EXPECT_EQ(calls.front(), "show");
  answer(window, "later");
  shell.joinTasks();
}

TEST_F(UpdateRuns, UnavailableViewsForADevelopmentRunAndAnUnwritableInstallation) {
  // Updating is disabled in both passes; the development flag alone picks the message.
  for (bool dev : {true, false}) {
    development = dev;
    enabledNow = false;
    auto updater = make();
    // The window of the first pass stays in the list, so the second pass waits for one more than
    // before: 1, then 2.
    size_t before = shell.updateWindows().size();
    updater->checkNow();
    ASSERT_TRUE(shell.waitForUpdateWindows(before + 1));
    auto window = shell.updateWindows().back();
    ASSERT_TRUE(window->waitForTitle("无法更新"));
    EXPECT_EQ(window->view()["message"],
              dev ? "开发版本不会自行更新。"
                  : "Ombrel 无法在当前安装位置自行更新。如果它是通过软件包管理器安装的，请在那里更新。");
    // The refusal comes before the service is asked, so not even a check is made.
    EXPECT_EQ(checkCount(), 0);
    answer(window, "ok");
    shell.joinTasks();
  }
}

TEST_F(UpdateRuns, EachPromptTakesOneAnswerFromItsOwnWindowOnly) {
  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  holdInstall = true;
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("Ombrel 有新版本可用！"));
  // Kept so that the answers below can name this prompt exactly, which answer() would not allow.
  const int prompt = window->view()["prompt"];

  // Another window, one made elsewhere, cannot reach the updater.
  shell::UpdateWindowListeners listeners;
  listeners.call = [&](shell::UpdateWindow* caller, const std::string& op, const json& args) {
    return updater->windowCall(caller, op, args);
  };
  auto stranger = shell.createUpdateWindow({}, listeners);
  auto refused = static_cast<FakeUpdateWindow&>(*stranger).call("respond", json::array({prompt, "install", false}));
  ASSERT_FALSE(refused);
  // The call fails outright, even with a valid prompt number: the updater looks at which window is
  // calling before it considers the answer.
  EXPECT_EQ(refused.error().text(), "only the update window may call the updater");

  struct Case {
    const char* what;
    json args;
    bool accepted;
  };
  // The order matters. The two refused answers must leave the prompt open for the third, and the
  // fourth repeats the number that the third has used up.
  const Case cases[] = {
      {"stale prompt", json::array({prompt - 1, "install", false}), false},
      {"unknown action", json::array({prompt, "reinstall", false}), false},
      {"the answer", json::array({prompt, "install", false}), true},
      {"a second answer to the same prompt", json::array({prompt, "later", false}), false},
  };
  for (const Case& c : cases) {
    // An answer that comes too late or names no button is a normal result, false. Wrong arguments
    // and unknown operations, tried after the loop, are errors.
    auto result = window->call("respond", c.args);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(*result, c.accepted) << c.what;
  }
  EXPECT_FALSE(window->call("respond", json::array({"x"})));
  EXPECT_FALSE(window->call("dance"));

  ASSERT_TRUE(waitFor([&] { return !installs.empty(); }));
  json downloading = window->call("watch").value();
  EXPECT_EQ(downloading["title"], "正在下载更新…");
  // Each new prompt gets a higher number, so an answer meant for the offer cannot hit the download
  // that replaced it.
  EXPECT_GT(downloading["prompt"].get<int>(), prompt);
  // Progress within the same prompt keeps its number.
  let([&] { holdInstall = false; });
  ASSERT_TRUE(window->waitForTitle("可以重新启动了"));
  json ready = window->call("watch").value();
  EXPECT_GT(ready["prompt"].get<int>(), downloading["prompt"].get<int>());
  answer(window, "later");
  shell.joinTasks();
  EXPECT_EQ(relaunches, 0);
  // Once the run has ended its window is a stranger too.
  EXPECT_FALSE(window->call("watch"));
}

TEST_F(UpdateRuns, CancelButtonCancelsTheDownloadButNotTheInstallation) {
  View installing = installingView();
  // The button keeps its cancel role but is disabled while the update is put in place; during the
  // download below the same button is enabled.
  ASSERT_EQ(installing.buttons.size(), 1u);
  EXPECT_TRUE(installing.buttons[0].cancel);
  EXPECT_TRUE(installing.buttons[0].disabled);

  checkAnswer = std::optional<Feed>(offer("2.0.0"));
  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("Ombrel 有新版本可用！"));
  // Needs no lock, because the run is waiting for the answer and the scripted installation has not
  // started.
  holdInstall = true;
  answer(window, "install");
  ASSERT_TRUE(waitFor([&] { return !installs.empty(); }));
  json downloading = window->call("watch").value();
  EXPECT_EQ(downloading["buttons"][0]["disabled"], false);
  EXPECT_EQ(window->call("respond", json::array({downloading["prompt"], "cancel", false})).value(), true);
  shell.joinTasks();
  EXPECT_TRUE(window->closed());
  EXPECT_FALSE(updater->installedUpdate());
}

TEST_F(UpdateRuns, WindowSizeFollowsTheContentWithinItsBounds) {
  struct Case {
    bool release;
    int width, height;
    WindowSize expected;
  };
  // Without notes the size is kept within 480 to 1000 by 80 to 600. With notes the width has a
  // minimum of 620 and the height is 440 whatever the content asks for: 900 and 10 both give 440.
  const Case cases[] = {
      {false, 100, 20, {480, 80}},  {false, 700, 300, {700, 300}}, {false, 5000, 5000, {1000, 600}},
      {true, 100, 100, {620, 440}}, {true, 900, 900, {900, 440}},  {true, 2000, 10, {1000, 440}},
  };
  for (const Case& c : cases) {
    WindowSize size = fitWindow(c.release, c.width, c.height);
    EXPECT_EQ(size.width, c.expected.width) << c.width;
    EXPECT_EQ(size.height, c.expected.height) << c.height;
  }

  auto updater = make();
  updater->checkNow();
  auto window = onlyWindow();
  ASSERT_TRUE(window->waitForTitle("已是最新版本！"));
  // A page may report fractions: 530.4 becomes 530, and the height of 20 is raised to the minimum
  // of 80.
  ASSERT_TRUE(window->call("fit", json::array({530.4, 20})));
  EXPECT_EQ(window->calls().back(), "resize 530 80");
  EXPECT_FALSE(window->call("fit", json::array({"wide", 20})));
  answer(window, "ok");
  shell.joinTasks();
}

TEST_F(UpdateRuns, ProgressAndSizesReadInMegabytes) {
  EXPECT_EQ(sizeText(0), "0.0 MB");
  // Megabytes are decimal, with one digit: 49,999 bytes is just under 0.05 and rounds down, 50,000
  // rounds up to 0.1.
  EXPECT_EQ(sizeText(49'999), "0.0 MB");
  EXPECT_EQ(sizeText(50'000), "0.1 MB");
  EXPECT_EQ(sizeText(12'345'678), "12.3 MB");
  // A gibibyte still reads in megabytes; there is no larger unit.
  EXPECT_EQ(sizeText(1'073'741'824), "1073.7 MB");
  View half = downloadingView(5'000'000, 10'000'000);
  EXPECT_EQ(half.message, "5.0 MB / 10.0 MB");
  EXPECT_EQ(half.progress, 0.5);
  // With no known total there is nothing to divide by, so the bar gets -1 in place of a fraction.
  EXPECT_EQ(downloadingView(0, 0).progress, -1);
}

}  // namespace
}  // namespace ombrel::updater
