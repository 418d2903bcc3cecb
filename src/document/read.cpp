#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "common/local_time.h"
#include "common/paths.h"
#include "document/document.h"
#include "document/text_scan.h"

namespace ombrel {

namespace {

constexpr std::string_view kWrongExtension = "请选择 Markdown 文件（.md、.markdown、.mdown 或 .mkd）";
constexpr std::string_view kNotRegular = "请选择普通 Markdown 文件";
constexpr std::string_view kTooLarge = "文件超过 8 MB，请打开较小的文档";
constexpr std::string_view kNotUtf8 = "文件不是 UTF-8 编码，请先将文件转换为 UTF-8";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The path made absolute against the working folder, without cleaning.
Result<std::string> absolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return failErrno();
  std::string absolute(cwd.get());
  if (!absolute.ends_with('/')) absolute += '/';
  return absolute + path;
}

Result<std::string> resolvedPath(const std::string& absolute) {
  // A path with a NUL byte would silently name a shorter path.
  if (absolute.find('\0') != std::string::npos) return fail(Error::system(EINVAL));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(absolute.c_str(), nullptr), &std::free);
  if (!resolved) return failErrno();
  return std::string(resolved.get());
}

// Reads the whole file, but never more than one byte past the limit, so a
// file that grew since it was measured is caught without reading it all.
Result<std::string> readBounded(int fd, off_t expectedSize) {
  constexpr size_t kMostBytes = kMaxDocumentBytes + 1;
  std::string bytes;
  // One byte more than expected, so that the end of a file that did not
  // grow is seen without growing the buffer.
  size_t capacity = std::min(size_t(expectedSize), kMaxDocumentBytes) + 1;
  size_t length = 0;
  for (;;) {
    int readError = 0;
    bool atEnd = false;
    bytes.resize_and_overwrite(capacity, [&](char* buffer, size_t size) {
      while (length < size) {
        const ssize_t got = ::read(fd, buffer + length, size - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readError = errno;
        if (got <= 0) {
          atEnd = true;
          break;
        }
        length += size_t(got);
      }
      return length;
    });
    if (readError) return fail(Error::system(readError));
    if (atEnd || length == kMostBytes) return bytes;
    capacity = std::min(kMostBytes, capacity * 2);
  }
}

// A Markdown file's bytes as read, with the path they were read from.
struct RawFile {
  std::string path;  // absolute, symbolic links resolved
  std::string bytes;
  struct timespec modified {};
};

// Steps shared by every way of reading: the open file's kind and size, then
// its bytes, never more than the limit allows.
Result<RawFile> readRawOpened(UniqueFd fd, std::string path) {
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return failErrno();
  if (!S_ISREG(opened.st_mode)) return fail(std::string(kNotRegular));
  if (opened.st_size < 0 || size_t(opened.st_size) > kMaxDocumentBytes) return fail(std::string(kTooLarge));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failErrno();

  std::string bytes = TRY(readBounded(fd.get(), opened.st_size));
  if (bytes.size() > kMaxDocumentBytes) return fail(std::string(kTooLarge));
  return RawFile{std::move(path), std::move(bytes), opened.st_mtim};
}

Result<RawFile> readRawFile(const std::string& path) {
  if (!markdownExtension(path)) return fail(std::string(kWrongExtension));

  const std::string absolute = TRY(absolutePath(path));
  auto resolved = resolvedPath(absolute);
  if (!resolved) return fail(Error::wrap("无法找到文件：%w", resolved.error()));

  // The resolved path names no link, so lstat sees the file itself; a link
  // found here was put in place after the resolution and is refused.
  struct stat kind {};
  if (::lstat(resolved->c_str(), &kind) != 0) return failErrno();
  if (!S_ISREG(kind.st_mode)) return fail(std::string(kNotRegular));

  // Not blocking: should a pipe have taken the file's place since the test
  // above, opening it must not wait for a writer.
  UniqueFd fd(::open(resolved->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(Error::wrap("无法打开文件：%w", Error::system(errno)));
  return readRawOpened(std::move(fd), std::move(*resolved));
}

Result<Document> decodeDocument(RawFile file) {
  Document document;
  document.bom = file.bytes.starts_with(kBom);
  std::string_view body(file.bytes);
  if (document.bom) body.remove_prefix(kBom.size());
  // One pass validates, counts and normalises. The mark is valid UTF-8 by
  // itself, so checking the body checks the whole file.
  detail::TextScan scan;
  document.markdown = detail::normalizeScanning(body, &scan);
  if (!scan.validUtf8) return fail(std::string(kNotUtf8));
  document.lineEnding = scan.crlfPairs > scan.lineFeeds - scan.crlfPairs ? "\r\n" : "\n";
  document.name = lastPathElement(file.path);
  document.path = std::move(file.path);
  document.updatedAt = localTimestamp(file.modified.tv_sec);
  document.rawMarkdown = std::move(file.bytes);
  return document;
}

}  // namespace

Result<Document> readDocument(const std::string& path) { return decodeDocument(TRY(readRawFile(path))); }

Result<Document> readOpenedDocument(UniqueFd fd, std::string path) {
  return decodeDocument(TRY(readRawOpened(std::move(fd), std::move(path))));
}

Status rereadDocument(Document& document) {
  RawFile file = TRY(readRawFile(document.path));
  if (file.path == document.path && file.bytes == document.rawMarkdown) {
    // The same bytes decode to the same text; only the time may be new.
    document.updatedAt = localTimestamp(file.modified.tv_sec);
    return {};
  }
  document = TRY(decodeDocument(std::move(file)));
  return {};
}

}  // namespace ombrel
