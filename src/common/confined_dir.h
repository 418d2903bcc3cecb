// A folder opened as a confined root: every path looked up through it stays
// inside the folder. ".." that would climb out, absolute symbolic links and
// links that lead outside are refused by the kernel (openat2 with
// RESOLVE_BENEATH); links that stay inside are followed. Used to resolve
// links between documents and to serve a document's local images.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/error.h"
#include "common/fd.h"

namespace ombrel {

class ConfinedDir {
 public:
  // Opens `folder` (an absolute or working-folder-relative path) as the root.
  static Result<ConfinedDir> open(const std::string& folder);

  // The attributes of `relative` below the root, following symbolic links.
  Result<struct stat> stat(const std::string& relative) const;
  // Opens `relative` read-only. A named pipe or device is opened without
  // blocking; the caller checks the kind on the returned descriptor.
  Result<UniqueFd> openRead(const std::string& relative) const;
  // The root folder's absolute path with symbolic links resolved, as the
  // kernel sees the folder it opened.
  Result<std::string> path() const;

 private:
  explicit ConfinedDir(UniqueFd fd) : fd_(std::move(fd)) {}
  Result<UniqueFd> resolve(const std::string& relative, int flags) const;

  UniqueFd fd_;
};

// The absolute path, symbolic links resolved, under which the kernel knows
// the file or folder open at `fd`: the place that was opened, whatever
// the path given to open it led through.
Result<std::string> descriptorPath(int fd);

}  // namespace ombrel
