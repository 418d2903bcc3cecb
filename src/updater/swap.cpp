#include "updater/swap.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace ombrel::updater {
namespace {

namespace fs = std::filesystem;

// Renames, retrying up to ten times while the entry is busy or access is
// momentarily denied (as when another program holds it open), waiting a
// little longer after each try; any other failure ends at once.
Status renameRetrying(const std::string& from, const std::string& to) {
  for (int attempt = 1;; ++attempt) {
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    int code = errno;
    bool transient = code == EBUSY || code == ETXTBSY || code == EACCES || code == EPERM;
    if (!transient || attempt == 10) return fail(Error::system(code));
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
  }
}

void removeAll(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

struct Step {
  std::string target;                 // the entry's path in the installation
  std::optional<std::string> backup;  // where the old entry went, if there was one
};

}  // namespace

Status swapIn(const std::string& newFolder, const std::string& installFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(newFolder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return fail(Error::system(ec.value()));
  if (names.empty()) return fail("the update is empty");
  std::sort(names.begin(), names.end());

  const std::string pid = std::to_string(::getpid());
  std::vector<Step> done;
  auto undo = [&] {
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
      removeAll(step->target);
      if (step->backup) (void)renameRetrying(*step->backup, step->target);
    }
  };
  for (const std::string& name : names) {
    Step step{installFolder + "/" + name, std::nullopt};
    struct stat st {};
    if (::lstat(step.target.c_str(), &st) == 0) {
      std::string backup = installFolder + "/." + name + ".old-" + pid;
      if (auto moved = renameRetrying(step.target, backup); !moved) {
        undo();
        return moved;
      }
      step.backup = backup;
    } else if (errno != ENOENT) {
      // Whatever stands there is unknown: it is neither replaced nor removed.
      Error error = Error::system(errno);
      undo();
      return fail(error);
    }
    // Remembered before the new entry moves in, so that undoing removes it
    // and, if it never arrived, still brings the old one back.
    done.push_back(step);
    if (auto moved = renameRetrying(newFolder + "/" + name, step.target); !moved) {
      undo();
      return moved;
    }
  }
  for (const Step& step : done)
    if (step.backup) removeAll(*step.backup);
  return {};
}

void removeOldBackups(const std::string& installFolder) {
  std::error_code ec;
  for (fs::directory_iterator it(installFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with('.') && name.find(".old-", 1) != std::string::npos) removeAll(it->path().string());
  }
}

}  // namespace ombrel::updater
