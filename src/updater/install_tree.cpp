#include "updater/install_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace ombrel::updater {
namespace {

// Enters (creating when missing) the folder `name` below `dir`. A link, a
// file or anything else standing under that name fails.
Result<UniqueFd> enter(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return failErrno();
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failErrno();
  return UniqueFd(fd);
}

Result<UniqueFd> duplicate(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return failErrno();
  return UniqueFd(copy);
}

}  // namespace

Result<InstallTree> InstallTree::create(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0755) != 0) return failErrno();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failErrno();
  return InstallTree(UniqueFd(fd));
}

Result<UniqueFd> InstallTree::parent(const std::string& relative, std::string& leaf) const {
  UniqueFd dir = TRY(duplicate(fd_.get()));
  size_t at = 0;
  for (size_t slash; (slash = relative.find('/', at)) != std::string::npos; at = slash + 1)
    dir = TRY(enter(dir.get(), relative.substr(at, slash - at)));
  leaf = relative.substr(at);
  return dir;
}

Status InstallTree::makeDir(const std::string& relative) const {
  std::string leaf;
  UniqueFd dir = TRY(parent(relative, leaf));
  TRY(enter(dir.get(), leaf));
  return {};
}

Status InstallTree::makeLink(const std::string& relative, const std::string& target) const {
  std::string leaf;
  UniqueFd dir = TRY(parent(relative, leaf));
  if (::symlinkat(target.c_str(), dir.get(), leaf.c_str()) != 0) return failErrno();
  return {};
}

Result<UniqueFd> InstallTree::createFile(const std::string& relative, mode_t mode, bool exclusive) const {
  std::string leaf;
  UniqueFd dir = TRY(parent(relative, leaf));
  // Without blocking, in case something other than a file stands there.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::openat(dir.get(), leaf.c_str(), flags, mode);
  if (fd < 0) return failErrno();
  UniqueFd file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failErrno();
  if (!S_ISREG(st.st_mode)) return fail(Error::system(EINVAL));
  // The creation mode passes through the umask; the package's bits count.
  if (::fchmod(fd, mode) != 0) return failErrno();
  return file;
}

}  // namespace ombrel::updater
