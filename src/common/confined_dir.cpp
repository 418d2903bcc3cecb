#include "common/confined_dir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace ombrel
