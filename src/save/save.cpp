#include "save/save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/atomic_file.h"
#include "contract/error_kinds.h"
#include "document/utf8.h"

namespace ombrel {

const Error errChangedOnDisk =
    Error::message(kinds::kChangedOnDisk, "文件已被其他程序修改或移除，请先重新载入，或另存为新文件");

namespace {

constexpr const char* kNotMarkdownTarget = "请选择 Markdown 保存路径（.md、.markdown、.mdown 或 .mkd）";
constexpr const char* kNotUtf8 = "内容不是有效的 UTF-8 编码，无法保存";
constexpr const char* kTextTooLarge = "文件超过 8 MB，无法保存";
constexpr const char* kEncodedTooLarge = "保留原文件格式后超过 8 MB，无法保存";
constexpr const char* kNotRegular = "只能保存到普通 Markdown 文件";

// The path made absolute against the working folder and cleaned by its
// text alone: empty and "." elements dropped, ".." taking away the element
// before it (never above the root). Symbolic links are not looked at.
Result<std::string> absoluteClean(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(Error::system(EINVAL));
  std::string full = path;
  if (!path.starts_with('/')) {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return failErrno();
    full = std::string(cwd.get()) + "/" + path;
  }
  std::vector<std::string_view> elements;
  std::string_view rest = full;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    std::string_view element = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty()) elements.pop_back();
      continue;
    }
    elements.push_back(element);
  }
  if (elements.empty()) return std::string("/");
  std::string clean;
  for (std::string_view element : elements) {
    clean += '/';
    clean += element;
  }
  return clean;
}

Result<std::string> resolveLinks(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return failErrno();
  return std::string(resolved.get());
}

// Whether `expected`, with its line breaks normalised, is `normalized`.
// Text that holds no carriage return is compared as it is, without a copy
// of up to 8 MiB.
bool sameText(std::string_view normalized, std::string_view expected) {
  if (expected.find('\r') == std::string_view::npos) return normalized == expected;
  return normalized == normalizeNewlines(expected);
}

}  // namespace

Status checkExpectedMarkdown(const std::string& path, const std::string& resolvedPath, std::string_view expected,
                             const Document* source) {
  auto disk = readDocument(path);
  if (!disk) return fail(Error::wrap("%w：" + disk.error().text(), errChangedOnDisk));
  // A full comparison of the contents: sizes, times and digests could all
  // agree with a file that another program rewrote.
  if (!sameText(disk->markdown, expected)) return fail(errChangedOnDisk);
  if (source && disk->rawMarkdown != source->rawMarkdown) return fail(errChangedOnDisk);
  if (!resolvedPath.empty() && disk->path != resolvedPath) return fail(errChangedOnDisk);
  return {};
}

Status saveMarkdown(const std::string& path, std::string_view markdown, const std::optional<std::string>& expected,
                    const Document* source, const SaveHooks& hooks) {
  if (!markdownExtension(path)) return fail(kinds::kRefused, kNotMarkdownTarget);
  if (!validUtf8(markdown)) return fail(kinds::kRefused, kNotUtf8);
  if (markdown.size() > kMaxDocumentBytes) return fail(kinds::kRefused, kTextTooLarge);
  const std::string bytes = encodeDocument(markdown, source);
  if (bytes.size() > kMaxDocumentBytes) return fail(kinds::kRefused, kEncodedTooLarge);

  const std::string absolute = TRY(absoluteClean(path));
  if (expected) TRY(checkExpectedMarkdown(absolute, "", *expected, source));

  // A new file is private to its owner; an existing one keeps its bits. A
  // link is followed, so that the file it points to is replaced and the
  // link itself stays in place.
  std::string finalPath = absolute;
  mode_t mode = 0600;
  struct stat target {};
  if (::stat(absolute.c_str(), &target) != 0) {
    if (errno != ENOENT) return fail(Error::wrap("无法检查保存路径：%w", Error::system(errno)));
  } else {
    if (!S_ISREG(target.st_mode)) return fail(kinds::kRefused, kNotRegular);
    mode = target.st_mode & 0777;
    auto resolved = resolveLinks(absolute);
    if (!resolved) return fail(Error::wrap("无法解析保存路径：%w", resolved.error()));
    finalPath = std::move(*resolved);
  }

  AtomicFileOptions options;
  options.prefix = ".ombrel-save-";
  options.mode = mode;
  options.messages = {
      .create = "无法创建临时文件：%w",
      .write = "无法写入文档：%w",
      .permissions = "无法保留文件权限：%w",
      .sync = "无法同步文档：%w",
      .close = "无法关闭临时文件：%w",
      .rename = "无法替换文档：%w",
  };
  // The second test, right before the swap, also makes sure that the path
  // still leads to the very file that is about to be replaced.
  if (expected) options.beforeRename = [&] { return checkExpectedMarkdown(absolute, finalPath, *expected, source); };
  options.afterCreate = hooks.afterCreate;
  return atomicReplace(finalPath, bytes, options);
}

}  // namespace ombrel
