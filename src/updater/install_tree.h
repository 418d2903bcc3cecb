// The new installation being built in the update's work folder. Every
// entry is created through a handle on that folder, one path element at a
// time and without following symbolic links, so that no entry of a package
// (nor a link an earlier entry made) can lead a write outside it. Paths
// given here are already cleaned and checked (package_path.h).
#pragma once

#include <sys/types.h>

#include <string>

#include "common/error.h"
#include "common/fd.h"

namespace ombrel::updater {

class InstallTree {
 public:
  // Creates `folder` with permissions 0755 (it must not exist) and opens it.
  static Result<InstallTree> create(const std::string& folder);

  // Creates the folder `relative` and any missing parents, each 0755.
  Status makeDir(const std::string& relative) const;
  // Creates the symbolic link `relative` to `target`, with missing parents.
  Status makeLink(const std::string& relative, const std::string& target) const;
  // Creates the regular file `relative` with missing parents and opens it for
  // writing with exactly the permissions `mode`. `exclusive` refuses an
  // existing entry; otherwise an existing regular file is truncated.
  Result<UniqueFd> createFile(const std::string& relative, mode_t mode, bool exclusive) const;

 private:
  explicit InstallTree(UniqueFd fd) : fd_(std::move(fd)) {}
  // Opens the folder that holds `relative`, creating it; sets `leaf` to the last element.
  Result<UniqueFd> parent(const std::string& relative, std::string& leaf) const;

  UniqueFd fd_;
};

}  // namespace ombrel::updater
