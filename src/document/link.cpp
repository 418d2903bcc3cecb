#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "common/confined_dir.h"
#include "common/paths.h"
#include "common/percent.h"
#include "document/document.h"

namespace ombrel {

namespace {

constexpr std::string_view kNotLocal = "此链接不是本地 Markdown 文档";
constexpr std::string_view kNotBesideDocument = "仅支持打开当前文档目录内的 Markdown 链接";
constexpr std::string_view kOutsideRoot = "链接超出允许的文档根目录，请先在文件菜单中选择根目录";
constexpr std::string_view kNotRegular = "链接必须指向普通 Markdown 文件";

// The decoded path of a link written as a URL reference, or nothing when
// the link does not parse or names something other than a local path: it
// has a scheme (a drive letter reads as one), an authority or a query.
// The fragment is checked for bad escapes and dropped.
std::optional<std::string> localLinkPath(std::string_view link) {
  for (unsigned char c : link)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  std::string_view path = link;
  std::string_view fragment;
  if (size_t hash = path.find('#'); hash != std::string_view::npos) {
    fragment = path.substr(hash + 1);
    path = path.substr(0, hash);
  }
  if (!percentDecode(fragment)) return std::nullopt;
  if (path.find('?') != std::string_view::npos) return std::nullopt;
  // A colon before the first slash is either a scheme or a first path
  // segment that no relative reference may have.
  if (path.substr(0, path.find('/')).find(':') != std::string_view::npos) return std::nullopt;
  if (path.starts_with("//")) return std::nullopt;
  auto decoded = percentDecode(path);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  return cleanPath(std::string(folder) + "/" + std::string(name));
}

// The target's path below the base, computed from the two paths alone, or
// nothing when the target is not strictly below the base or the path holds
// a reserved device name.
std::optional<std::string> localPathBelow(std::string_view base, std::string_view target) {
  const std::string cleanBase = cleanPath(base);
  const std::string cleanTarget = cleanPath(target);
  if (cleanBase.starts_with('/') != cleanTarget.starts_with('/')) return std::nullopt;
  std::string relative;
  if (cleanBase == ".") {
    relative = cleanTarget;
  } else {
    const std::string prefix = cleanBase.ends_with('/') ? cleanBase : cleanBase + "/";
    if (!cleanTarget.starts_with(prefix)) return std::nullopt;
    relative = cleanTarget.substr(prefix.size());
  }
  if (relative.empty() || relative == "." || relative.starts_with('/')) return std::nullopt;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string_view element = std::string_view(relative).substr(start, end - start);
    if (element == ".." || windowsDeviceName(element)) return std::nullopt;
    start = end + 1;
  }
  return relative;
}

// The Markdown file at `relative` below `base`, opened and read through
// the confined root: the bytes come from the descriptor that the confined
// lookup opened, never from a second lookup by path, so a symbolic link
// swapped in meanwhile cannot lead the reading out of the folder.
Result<Document> readBelow(const std::string& base, const std::string& relative) {
  const ConfinedDir root = TRY(ConfinedDir::open(base));
  // A symbolic link that leads out of the base folder fails here with the
  // system's error.
  const struct stat kind = TRY(root.stat(relative));
  if (!S_ISREG(kind.st_mode)) return fail(std::string(kNotRegular));
  auto opened = root.openRead(relative);
  if (!opened) return fail(Error::wrap("无法打开链接：%w", opened.error()));

  // Where the opened file lies, links resolved. The lookup stayed below the
  // root; the place must too (a rename since could have moved the file
  // out), and it must be a Markdown file, whatever name the link bore.
  const std::string place = TRY(descriptorPath(opened->get()));
  const std::string realBase = TRY(root.path());
  if (!localPathBelow(realBase, place)) return fail(std::string(kOutsideRoot));
  if (!markdownExtension(place)) return fail(std::string(kNotRegular));
  return readOpenedDocument(std::move(*opened), place);
}

}  // namespace

Result<Document> relativeDocument(const std::string& documentPath, std::string_view link,
                                  const std::vector<std::string>& roots) {
  auto name = localLinkPath(link);
  if (!name) return fail(std::string(kNotLocal));
  // Only a bare file name, a file in the document's own folder, can be linked.
  if (name->find_first_of("/\\") != std::string::npos || !markdownExtension(*name))
    return fail(std::string(kNotBesideDocument));

  const std::string documentFolder = folderOf(documentPath);
  const std::string base = !roots.empty() && !roots.front().empty() ? roots.front() : documentFolder;
  const std::string target = joinPath(documentFolder, *name);
  auto relative = localPathBelow(base, target);
  if (!relative) return fail(std::string(kOutsideRoot));
  return readBelow(base, *relative);
}

Status rereadLinkedDocument(Document& document) {
  const size_t slash = document.path.rfind('/');
  if (slash == std::string::npos) return fail(Error::system(EINVAL));
  document = TRY(readBelow(folderAsWritten(document.path), document.path.substr(slash + 1)));
  return {};
}

}  // namespace ombrel
