#include "fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ombrel::fuzz {
namespace {

std::string makeScratch() {
  std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/ombrel-fuzz-XXXXXX" : "/tmp/ombrel-fuzz-XXXXXX";
  require(::mkdtemp(pattern.data()) != nullptr, "cannot create the scratch folder");
  static std::string removed;
  removed = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(removed, ignored);
  });
  return pattern;
}

}  // namespace

const std::string& scratchFolder() {
  static const std::string folder = makeScratch();
  return folder;
}

void writeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  require(fd >= 0, "cannot create a scratch file");
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    require(written > 0, "cannot write a scratch file");
    bytes.remove_prefix(size_t(written));
  }
  ::close(fd);
}

std::vector<std::string> fields(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  while (out.size() + 1 < count) {
    const size_t line = rest.find('\n');
    if (line == std::string_view::npos) break;
    out.emplace_back(rest.substr(0, line));
    rest.remove_prefix(line + 1);
  }
  out.emplace_back(rest);
  out.resize(count);
  return out;
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace ombrel::fuzz
