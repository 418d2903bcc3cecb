/*
 * Gives the fuzz targets a scratch folder, file and folder helpers, a zlib compressor and the
 * check that ends a run. Helpers report failure through require, which aborts instead of
 * returning, so callers get no error to handle. A target can compare listingOutside strings taken
 * before and after the code under test, then pass the new folder to requireLinksInside. The
 * scratch path is made on the first scratchFolder call and shared by the whole process.
 */
#include "fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ombrel::fuzz {
namespace {

std::string makeScratch() {
  std::string pattern =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm/ombrel-fuzz-XXXXXX" : "/tmp/ombrel-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on pattern holds the real folder name.
  require(::mkdtemp(pattern.data()) != nullptr, "cannot create the scratch folder");
  // The atexit handler is a plain function pointer and cannot capture, so the path is kept in a
  // static. Constructing it before the handler is registered means the handler runs before the
  // string is destroyed.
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
  // write may take fewer bytes than asked, so the rest is offered again. Empty input skips the
  // loop and leaves the empty file that open made.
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
  // Stops one short of count so the last field keeps its line feeds: "a\nb\nc" with count 2 gives
  // "a" and "b\nc".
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

std::string listingOutside(const std::string& folder, const std::string& skip) {
  namespace fs = std::filesystem;
  std::string out;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path& path = it->path();
    if (path == fs::path(skip)) {
      // The continue still advances the iterator, which would otherwise descend into the skipped
      // folder.
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    // lstat describes a link itself, so a dangling link can be listed too.
    require(::lstat(path.c_str(), &st) == 0, "cannot look up a scratch entry");
    out += path.string() + " " + std::to_string(st.st_mode);
    // A folder's own times change whenever an entry is made in it (the
    // installation folder's parent among them); its entries are listed anyway.
    if (!S_ISDIR(st.st_mode))
      out += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
    out += "\n";
  }
  require(!error, "cannot list the scratch folder");
  return out;
}

void requireLinksInside(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(folder).lexically_normal();
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_symlink()) continue;
    const fs::path target = fs::read_symlink(it->path(), error);
    require(!error, "cannot read a link");
    require(target.is_relative(), "an absolute link");
    // A link's target is relative to the link's own folder. The path is worked out as text, so the
    // target need not exist: "../a.png" in img becomes a.png under the root, while "../x" in the
    // root itself starts with ".." and is refused.
    const fs::path resolved = (it->path().parent_path() / target).lexically_normal();
    const fs::path inside = resolved.lexically_relative(root);
    require(!inside.empty() && *inside.begin() != "..", "a link that points outside the folder");
  }
  require(!error, "cannot list a folder");
}

std::string compress(std::string_view bytes, int windowBits) {
  z_stream stream{};
  require(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK,
          "cannot start compressing");
  // deflateBound leaves enough room for a single Z_FINISH call to complete; the resize below then
  // trims to the bytes produced.
  std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  require(deflate(&stream, Z_FINISH) == Z_STREAM_END, "cannot compress");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace ombrel::fuzz
