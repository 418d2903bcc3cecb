// The back end's side of updating: building the updater from the embedded
// manifest and registering it with the shell as the plug-in "updater", the
// update status the settings panel shows, a check the user asked for, the
// automatic-checks switch, and starting the program again after an
// update once it has quit.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "shell/shell.h"
#include "updater/updater.h"

namespace ombrel::updates {

inline constexpr const char* kPluginName = "updater";

struct UpdateStatus {
  std::string version;
  bool configured = false;
  bool enabled = false;
  bool automaticChecks = true;
  std::string lastCheck;  // "2025-03-01 09:05" in local time; empty before the first check
};
void to_json(nlohmann::json& json, const UpdateStatus& status);

// Builds the updater and registers it; a registration error stops the
// program at start. Called right after the application was named.
Status setupUpdater(shell::Shell& shell);

// What the updater is built from: in the program, the embedded manifest,
// the executable's folder and the per-user data folder.
struct UpdaterSetup {
  std::string version;
  std::string feedUrl;    // the manifest's updates.url
  std::string publicKey;  // the manifest's updates.publicKey
  std::string installFolder;
  bool releaseBuild = false;
  std::string statePath;  // empty: the state stays in memory
};
// The updater over the real check, installation, window and relaunch.
std::shared_ptr<updater::Updater> makeUpdater(shell::Shell& shell, const UpdaterSetup& setup);

// The updater registered with `shell`; null when there is none.
std::shared_ptr<updater::Updater> registeredUpdater(shell::Shell& shell);

// The status from the embedded manifest (read anew each time) and the updater.
UpdateStatus updateStatus(updater::Updater* updater);

// What the page calls of the contract do (the Reader answers them with
// these): the status, a user check (returns at once; also the help menu's
// "检查更新…") and the switch.
UpdateStatus currentStatus(shell::Shell& shell);
void checkForUpdates(shell::Shell& shell);
void setAutomaticUpdatesCheck(shell::Shell& shell, bool on);

// Whether `executable` (links resolved) lies outside the build tree this
// program was built in: an installed copy, not a development run.
bool releaseBuild(const std::string& executable);

// Starts the program again, as it was started, once this process has
// ended, when the user agreed to a relaunch and the quit went ahead.
void relaunchIfAsked();

}  // namespace ombrel::updates
