/*
 * Connects the updater to the embedded manifest, the shell and the running executable.
 * setupUpdater gathers these into an UpdaterSetup, and makeUpdater turns that into options and
 * service callbacks for the plug-in it registers; the status, check and switch functions later
 * look the plug-in up again. A relaunch takes two steps: the relaunch service asks the shell to
 * quit and records the answer, and relaunchIfAsked, to be called once the quit is through, acts on
 * it. It needs the executable path that setupUpdater stored at start.
 */
#include "updates/updates.h"

#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "updater/check.h"
#include "updater/http_fetch.h"
#include "updater/install.h"
#include "updater/swap.h"
#include "updates/manifest.h"

// POSIX leaves this declaration to the program; the relaunched process is given this environment.
extern char** environ;

namespace ombrel::updates {
namespace {

namespace fs = std::filesystem;

// Holds the quit's answer for relaunchIfAsked. It is false until a relaunch was agreed, so an
// ordinary quit starts nothing.
std::atomic<bool> relaunchAgreed{false};
// The executable as it was started: once an update renamed the running
// file aside, the system names the backup instead.
std::string startedExecutable;

std::string executablePath() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path, which releaseBuild takes for a development run and
  // relaunchIfAsked for no relaunch.
  return ec ? std::string() : path.string();
}

}  // namespace

// nlohmann::json finds this function by argument-dependent lookup, so it must stay in the
// namespace of UpdateStatus.
void to_json(nlohmann::json& json, const UpdateStatus& status) {
  json = {{"version", status.version},
          {"configured", status.configured},
          {"enabled", status.enabled},
          {"automaticChecks", status.automaticChecks},
          {"lastCheck", status.lastCheck}};
}

bool releaseBuild(const std::string& executable) {
  std::error_code ec;
  fs::path resolved = fs::canonical(executable, ec);
  if (ec) return false;
  // The weak form accepts a path that does not exist, as the build tree may be absent where the
  // program is installed.
  fs::path tree = fs::weakly_canonical(OMBREL_BUILD_TREE, ec);
  if (ec) return true;
  // Compares whole path components: with the tree /a/build, /a/build/bin/x is inside, while
  // /a/build2/x is outside although its text begins the same.
  auto [treeEnd, at] = std::mismatch(tree.begin(), tree.end(), resolved.begin(), resolved.end());
  return treeEnd != tree.end();
}

Status setupUpdater(shell::Shell& shell) {
  const Manifest manifest = builtInManifest();
  const std::string executable = executablePath();
  // Must be stored before an update can run, since the link read above follows the file when it is
  // renamed.
  startedExecutable = executable;
  UpdaterSetup setup;
  setup.version = manifest.version;
  setup.feedUrl = manifest.updatesUrl;
  setup.publicKey = manifest.updatesPublicKey;
  setup.installFolder = updater::installationFolder(executable);
  setup.releaseBuild = releaseBuild(executable);
  // Without a data folder the path stays empty and the state lives in memory.
  if (auto folder = shell.dataFolder()) setup.statePath = *folder + "/" + updater::kStateFile;
  return shell.registerPlugin(kPluginName, makeUpdater(shell, setup));
}

std::shared_ptr<updater::Updater> makeUpdater(shell::Shell& shell, const UpdaterSetup& setup) {
  // `interval` is left at zero, which stands for a day between automatic checks.
  updater::UpdaterOptions options;
  options.currentVersion = setup.version;
  options.statePath = setup.statePath;
  options.developmentRun = !setup.releaseBuild;

  const std::string agent = updater::userAgent(setup.version);
  updater::UpdaterServices services;
  // The callbacks outlive this function, so they copy `setup`; those that use the shell hold a
  // reference, so the shell must outlive the updater.
  services.enabled = [setup] {
    return updater::updatingEnabled(setup.feedUrl, setup.publicKey, setup.releaseBuild, setup.installFolder);
  };
  services.check = [setup, agent](const std::shared_ptr<Cancellation>& cancel) {
    // A new fetcher is made for the call, bound to the cancellation of the run that asked.
    return updater::checkForUpdate(updater::httpFetch(agent, cancel), setup.feedUrl, setup.version);
  };
  services.install = [setup, agent](const updater::Feed& feed, const std::shared_ptr<Cancellation>& cancel,
                                    const updater::Progress& progress) {
    updater::InstallRequest request{
        feed, setup.version, setup.publicKey, setup.installFolder, updater::httpFetch(agent, cancel), progress, cancel};
    return updater::installRelease(request);
  };
  // Nothing is started here: the flag follows the quit's outcome, so a refused quit leaves the
  // program running with no relaunch pending.
  services.relaunch = [&shell] { shell.quitThen([](bool quitting) { relaunchAgreed = quitting; }); };
  services.spawn = [&shell](std::function<void()> task) { shell.spawn(std::move(task)); };
  services.openWindow = [&shell](const shell::UpdateWindowOptions& windowOptions,
                                 shell::UpdateWindowListeners listeners) {
    return shell.createUpdateWindow(windowOptions, std::move(listeners));
  };
  services.onResume = [&shell](std::function<void()> listener) { shell.onResume(std::move(listener)); };
  services.removeOldBackups = [folder = setup.installFolder] {
    if (!folder.empty()) updater::removeOldBackups(folder);
  };
  services.clock = &updater::systemClock();
  return std::make_shared<updater::Updater>(std::move(options), std::move(services));
}

std::shared_ptr<updater::Updater> registeredUpdater(shell::Shell& shell) {
  // The cast also gives null when the plug-in of that name is of another type.
  return std::dynamic_pointer_cast<updater::Updater>(shell.plugin(kPluginName));
}

UpdateStatus updateStatus(updater::Updater* updater) {
  const Manifest manifest = builtInManifest();
  UpdateStatus status;
  status.version = manifest.version;
  status.configured = !manifest.updatesUrl.empty() && !manifest.updatesPublicKey.empty();
  // Without an updater the defaults stand: not enabled, automatic checks on, no last check.
  if (updater) {
    status.enabled = updater->enabled();
    status.automaticChecks = updater->automaticChecks();
    if (auto last = updater->lastCheck()) status.lastCheck = updater::formatLocalMinute(*last);
  }
  return status;
}

// The temporary shared pointer lives until the call returns, so the raw pointer stays valid
// throughout.
UpdateStatus currentStatus(shell::Shell& shell) { return updateStatus(registeredUpdater(shell).get()); }

void checkForUpdates(shell::Shell& shell) {
  if (auto updater = registeredUpdater(shell)) updater->checkNow();
}

void setAutomaticUpdatesCheck(shell::Shell& shell, bool on) {
  if (auto updater = registeredUpdater(shell)) updater->setAutomaticChecks(on);
}

void relaunchIfAsked() {
  if (!relaunchAgreed) return;
  // The same arguments as this run; the new process inherits the working
  // folder. It waits for this process to be gone, so that it becomes the
  // application's one instance instead of handing its arguments to us.
  std::vector<std::string> arguments;
  {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (size_t at = 0; at < all.size();) {
      // Arguments end in a NUL byte, so "a\0\0b\0" gives "a", "" and "b": empty arguments survive,
      // and the final NUL adds none.
      size_t end = all.find('\0', at);
      if (end == std::string::npos) end = all.size();
      arguments.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  if (arguments.empty()) return;
  if (startedExecutable.empty()) return;
  // At most five seconds, in case this process stays a zombie nobody reaps.
  std::string script = "i=0; while [ $i -lt 100 ] && kill -0 " + std::to_string(::getpid()) +
                       " 2>/dev/null; do sleep 0.05; i=$((i+1)); done; exec \"$0\" \"$@\"";
  // After the script, sh takes the next word as $0 and the rest as "$@". The paths and arguments
  // are thus never parsed as shell text, and spaces or quotes in them do no harm.
  std::vector<std::string> command = {"/bin/sh", "-c", script, startedExecutable};
  // The first argument is the old program name, which startedExecutable replaces.
  command.insert(command.end(), arguments.begin() + 1, arguments.end());
  std::vector<char*> argv;
  // The pointers refer into `command`, which must not change before the spawn; the list has to end
  // in a null pointer.
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  (void)::posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv.data(), environ);
}

}  // namespace ombrel::updates
