#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/fd.h"
#include "common/paths.h"
#include "common/random.h"

namespace ombrel {
namespace {

AtomicFault& injectedFault() {
  static AtomicFault fault;
  return fault;
}

// The errno the seam wants `step` to fail with; 0 when none is set.
int fault(AtomicStep step) {
  const AtomicFault& injected = injectedFault();
  return injected ? injected(step) : 0;
}

// Fresh random names are tried this often before an existing name is
// taken to be a lasting problem rather than chance.
constexpr int kCreateAttempts = 8;

Error stepError(const std::string& format, int code) {
  Error cause = Error::system(code);
  return format.empty() ? cause : Error::wrap(format, cause);
}

// The temporary file from creation to its rename. Whatever way the
// replacement ends before the rename, it is closed and removed by name.
class Temporary {
 public:
  Temporary(int folder, std::string name, UniqueFd fd) : folder_(folder), name_(std::move(name)), fd_(std::move(fd)) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    fd_.reset();
    if (!renamed_) ::unlinkat(folder_, name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  // Closes the file; the descriptor is gone afterwards even when this fails.
  int close() {
    const int injected = fault(AtomicStep::Close);
    const int closed = ::close(fd_.release()) == 0 ? 0 : errno;
    return injected ? injected : closed;
  }
  void renamed() { renamed_ = true; }

 private:
  int folder_;
  std::string name_;
  UniqueFd fd_;
  bool renamed_ = false;
};

// Writes every byte, continuing after short writes; a write that makes no
// progress at all counts as a full disk.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int injected = fault(AtomicStep::Write);
    if (injected > 0) return injected;
    const size_t size = injected == kShortWrite ? (bytes.size() + 1) / 2 : bytes.size();
    const ssize_t written = ::write(fd, bytes.data(), size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(size_t(written));
  }
  return 0;
}

}  // namespace

void setAtomicFault(AtomicFault fault) { injectedFault() = std::move(fault); }

Status atomicReplace(const std::string& destination, std::string_view bytes, const AtomicFileOptions& options) {
  const AtomicFileMessages& messages = options.messages;
  const size_t slash = destination.rfind('/');
  const std::string folder = folderAsWritten(destination);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || destination.find('\0') != std::string::npos)
    return fail(stepError(messages.create, EINVAL));

  // Everything below goes through this one handle of the folder: the
  // temporary file, the rename and the final flush all meet the same folder.
  if (int injected = fault(AtomicStep::OpenFolder)) return fail(stepError(messages.create, injected));
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(stepError(messages.create, errno));

  std::optional<Temporary> temporary;
  for (int attempt = 1; !temporary; ++attempt) {
    std::string candidate = options.prefix + randomSuffix();
    // Private while it is being written; the final bits are set once it is complete.
    const int injected = fault(AtomicStep::Create);
    const int fd =
        injected ? (errno = injected, -1)
                 : ::openat(dir.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temporary.emplace(dir.get(), std::move(candidate), UniqueFd(fd));
    } else if (errno != EEXIST || attempt == kCreateAttempts) {
      return fail(stepError(messages.create, errno));
    }
  }
  // The loop above ends only once it holds the file.
  Temporary& file = *temporary;  // NOLINT(bugprone-unchecked-optional-access)

  if (options.afterCreate) TRY(options.afterCreate(folder == "/" ? "/" + file.name() : folder + "/" + file.name()));
  if (int error = writeAll(file.fd(), bytes)) return fail(stepError(messages.write, error));
  if (int injected = fault(AtomicStep::Permissions)) return fail(stepError(messages.permissions, injected));
  if (::fchmod(file.fd(), options.mode & 0777) != 0) return fail(stepError(messages.permissions, errno));
  if (int injected = fault(AtomicStep::Sync)) return fail(stepError(messages.sync, injected));
  if (::fsync(file.fd()) != 0) return fail(stepError(messages.sync, errno));
  if (int error = file.close()) return fail(stepError(messages.close, error));

  if (options.beforeRename) TRY(options.beforeRename());

  if (int injected = fault(AtomicStep::Rename)) return fail(stepError(messages.rename, injected));
  if (::renameat(dir.get(), file.name().c_str(), dir.get(), name.c_str()) != 0)
    return fail(stepError(messages.rename, errno));
  file.renamed();
  // The new name lives in the folder's own blocks: flush them too, or a
  // power cut could bring back the old file or none. The file is already
  // replaced by now, so a folder that cannot be flushed (some file systems
  // do not support it) does not turn the replacement into a failure.
  if (!fault(AtomicStep::SyncFolder)) (void)::fsync(dir.get());
  return {};
}

}  // namespace ombrel
