#include "common/confined_dir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace ombrel {

Result<ConfinedDir> ConfinedDir::open(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failErrno();
  return ConfinedDir(UniqueFd(fd));
}

Result<UniqueFd> ConfinedDir::resolve(const std::string& relative, int flags) const {
  struct open_how how {};
  how.flags = static_cast<__u64>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    long fd = ::syscall(SYS_openat2, fd_.get(), relative.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    // The kernel asks for a retry when a rename raced the lookup.
    if (errno != EAGAIN && errno != EINTR) return failErrno();
  }
}

Result<struct stat> ConfinedDir::stat(const std::string& relative) const {
  UniqueFd fd = TRY(resolve(relative, O_PATH));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failErrno();
  return st;
}

Result<UniqueFd> ConfinedDir::openRead(const std::string& relative) const {
  return resolve(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

Result<std::string> ConfinedDir::path() const { return descriptorPath(fd_.get()); }

Result<std::string> descriptorPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  if (length < 0) return failErrno();
  // A path as long as the buffer may have been cut short.
  if (size_t(length) >= path.size()) return fail(Error::system(ENAMETOOLONG));
  path.resize(size_t(length));
  // Anything but an absolute path (a pipe, a socket, an anonymous file) has
  // no place in the file system.
  if (!path.starts_with('/')) return fail(Error::system(ENOENT));
  return path;
}

}  // namespace ombrel
