// The updater: one per process, registered with the shell as the plug-in
// "updater". It owns the persisted state, the schedule of automatic checks
// and the update runs with their decisions (check, offer, download and
// install, relaunch) and their window. Checking, installing, the window,
// the clock and relaunching come in as services, so that the decisions are
// tested without a network, a toolkit or waiting a day.
//
// Lock: `mu_` guards the state, the schedule and the current run; each run
// has its own lock for its view and window. A run is carried out on a
// background task; nothing waits for an answer while holding `mu_`.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/cancel.h"
#include "common/error.h"
#include "shell/plugin.h"
#include "shell/update_window.h"
#include "updater/clock.h"
#include "updater/feed.h"
#include "updater/fetch.h"
#include "updater/run.h"
#include "updater/state.h"

namespace ombrel::updater {

struct UpdaterOptions {
  std::string currentVersion;
  // The state file; empty keeps the state in memory only.
  std::string statePath;
  // Between automatic checks; below one nanosecond means a day.
  std::chrono::nanoseconds interval{0};
  // A development run never updates itself; the window says so.
  bool developmentRun = false;
  // The application's icon for the window, as a data URL; empty for none.
  std::string iconDataUrl;
};

struct UpdaterServices {
  // The enabled test (install.h).
  std::function<bool()> enabled;
  // The check: the feed when it offers a newer version.
  std::function<Result<std::optional<Feed>>(const std::shared_ptr<Cancellation>&)> check;
  // Downloads, verifies and installs the release.
  std::function<Status(const Feed&, const std::shared_ptr<Cancellation>&, const Progress&)> install;
  // Quits through the ordinary quit path and starts the program again.
  std::function<void()> relaunch;
  // Starts a background task.
  std::function<void(std::function<void()>)> spawn;
  // Creates the hidden update window; null when none can be made.
  std::function<std::shared_ptr<shell::UpdateWindow>(const shell::UpdateWindowOptions&, shell::UpdateWindowListeners)>
      openWindow;
  // Subscribes to the system's resume from sleep; may be empty.
  std::function<void(std::function<void()>)> onResume;
  // Removes the backups an earlier update left; may be empty.
  std::function<void()> removeOldBackups;
  Clock* clock = nullptr;
};

class Updater : public shell::Plugin, public std::enable_shared_from_this<Updater> {
 public:
  Updater(UpdaterOptions options, UpdaterServices services);
  ~Updater() override;
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Removes old backups and, when updating is enabled, loads the state and
  // starts the schedule.
  void start() override;
  // The application ends: no further automatic check, and the run in
  // progress is cancelled so that its task ends.
  void stop() override;

  // Begins a user-initiated run and returns at once; a run in progress
  // becomes user-initiated and its window comes forward instead.
  void checkNow();

  bool enabled();
  // The switch: the stored value, else on.
  bool automaticChecks();
  // Stores the switch (saved at once) and reschedules.
  void setAutomaticChecks(bool on);
  // The last successful check; none before the first.
  std::optional<WallTime> lastCheck();
  // Whether this process installed an update.
  bool installedUpdate();

  // A call of the update window's page ("watch", "fit", "respond"); only
  // the current run's own window may make one.
  Result<nlohmann::json> windowCall(shell::UpdateWindow* caller, const std::string& operation,
                                    const nlohmann::json& args);

  // The time the pending automatic check is due at, if one is pending.
  std::optional<WallTime> nextCheck();

 private:
  void ensureState();  // mu_ held
  void saveState();    // mu_ held
  void reschedule();   // mu_ held
  void beginRun(bool user);
  void carryOut(const std::shared_ptr<UpdateRun>& run);
  void installIn(const std::shared_ptr<UpdateRun>& run, const Feed& feed);
  void offerRelaunch(const std::shared_ptr<UpdateRun>& run);
  void endRun(const std::shared_ptr<UpdateRun>& run);
  // Sets the view; a switch between the release size and the small one
  // resizes and centres the window.
  void setView(const std::shared_ptr<UpdateRun>& run, View view);
  // Shows the run's window, creating it first if needed.
  void present(const std::shared_ptr<UpdateRun>& run, bool focus);
  // A call from the window made for `run`: refused unless `run` is the
  // current one and `caller` is its window (or its window is still being
  // handed over, as the page may already call by then).
  Result<nlohmann::json> callFrom(const std::shared_ptr<UpdateRun>& run, shell::UpdateWindow* caller,
                                  const std::string& operation, const nlohmann::json& args);

  const UpdaterOptions options_;
  const UpdaterServices services_;

  std::mutex mu_;
  bool stateLoaded_ = false;
  UpdaterState state_;
  bool running_ = false;
  bool stopped_ = false;
  std::shared_ptr<UpdateRun> current_;
  std::optional<Feed> installed_;
  std::optional<WallTime> failed_;
  std::unique_ptr<Timer> timer_;
  std::optional<WallTime> due_;
};

}  // namespace ombrel::updater
