#include "common/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/fd.h"

namespace ombrel {

Status makeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return fail(Error::system(ENOENT));
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(Error::system(ENOTDIR));
  }
  if (errno != ENOENT) return failErrno();
  // Parents first, then this folder; another process creating it meanwhile is fine.
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash != std::string::npos && slash > 0) TRY(makeFolders(trimmed.substr(0, slash), mode));
  if (::mkdir(trimmed.c_str(), mode) != 0 && errno != EEXIST) return failErrno();
  return {};
}

Result<std::string> readDataFile(const std::string& path, size_t limit, bool* truncated) {
  // Without O_NONBLOCK a named pipe would hold the caller until someone writes to it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return failErrno();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failErrno();
  if (S_ISDIR(st.st_mode)) return fail(Error::system(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(Error::system(EINVAL));

  std::string bytes;
  // The size is only a hint: the file may grow or shrink while it is read.
  bytes.resize(std::min(limit, size_t(st.st_size) + 1));
  size_t length = 0;
  for (;;) {
    if (length == bytes.size()) {
      if (bytes.size() >= limit) break;
      bytes.resize(std::min(limit, std::max<size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + length, bytes.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failErrno();
    if (got == 0) break;
    length += size_t(got);
  }
  if (truncated) {
    char probe;
    ssize_t more;
    do more = ::read(fd.get(), &probe, 1);
    while (more < 0 && errno == EINTR);
    *truncated = length == limit && more > 0;
  }
  bytes.resize(length);
  return bytes;
}

std::string shortDecoderError(std::string_view text) {
  constexpr std::string_view kToken = "; last read: '";
  constexpr size_t kMostTokenBytes = 64;
  const size_t at = text.find(kToken);
  if (at == std::string_view::npos || text.size() - at - kToken.size() <= kMostTokenBytes + 1) return std::string(text);
  size_t cut = at + kToken.size() + kMostTokenBytes;
  // Never end inside a UTF-8 sequence.
  while (cut > at + kToken.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…'";
}

}  // namespace ombrel
