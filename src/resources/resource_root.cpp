/*
 * Compares two paths by cleaning both, splitting them at slashes and dropping the leading elements
 * they share. What remains is written as a relative path, which insideRoot() tests with
 * localPath() and assetBase() encodes into a URL. Both rest on relativePath(), so a change there
 * affects which targets are accepted as well as the URLs.
 */
#include "resources/resource_root.h"

#include <optional>
#include <vector>

#include "common/paths.h"

namespace ombrel {
namespace {

std::vector<std::string_view> splitElements(std::string_view path) {
  std::vector<std::string_view> elements;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    // Without a further slash the length is huge, and substr cuts it to the rest of the path.
    elements.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return elements;
    start = slash + 1;
  }
}

// The elements of a cleaned path, without the leading "/" of an absolute
// one; "." has none.
std::vector<std::string_view> cleanElements(std::string_view cleaned) {
  if (cleaned == "." || cleaned == "/") return {};
  if (cleaned.front() == '/') cleaned.remove_prefix(1);
  return splitElements(cleaned);
}

// The path that leads from `base` to `target`, lexically; none when there
// is no such path (one absolute and the other not, or `base` climbing
// further up with ".." than `target`).
std::optional<std::string> relativePath(std::string_view base, std::string_view target) {
  std::string cleanBase = cleanPath(base);
  std::string cleanTarget = cleanPath(target);
  if (cleanBase == cleanTarget) return ".";
  if ((cleanBase.front() == '/') != (cleanTarget.front() == '/')) return std::nullopt;
  auto baseElements = cleanElements(cleanBase);
  auto targetElements = cleanElements(cleanTarget);
  size_t common = 0;
  while (common < baseElements.size() && common < targetElements.size() &&
         baseElements[common] == targetElements[common])
    ++common;
  // The base climbs to a folder whose name the text does not give, so no way back down can be
  // written.
  if (common < baseElements.size() && baseElements[common] == "..") return std::nullopt;
  std::string out;
  // One ".." for each base element that is not shared, then the rest of the target: from "/a/b" to
  // "/a/c/d" one element is shared, which gives "../c/d".
  for (size_t i = common; i < baseElements.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < targetElements.size(); ++i) {
    if (!out.empty()) out += '/';
    out += targetElements[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace

bool localPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  for (std::string_view element : splitElements(path))
    if (windowsDeviceName(element)) return false;
  std::string cleaned = cleanPath(path);
  return cleaned != ".." && !cleaned.starts_with("../");
}

bool insideRoot(const std::string& root, const std::string& target) {
  // Whole elements are compared, not characters: "/docs-old/a" seen from "/docs" becomes
  // "../docs-old/a" and is refused, although the strings begin alike.
  std::optional<std::string> relative = relativePath(root, target);
  return relative && (*relative == "." || localPath(*relative));
}

std::string escapePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    // A plain char may be negative, and shifting it would give an index outside the digit table.
    // As an unsigned byte, 0xC3 gives 12 and 3, so "%C3".
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      std::string_view("-_.~$&+:=@").find(c) != std::string_view::npos;
    if (kept) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string assetBase(const std::string& root, const std::string& documentPath, const std::string& token) {
  std::string base = std::string(kAssetOrigin) + "/" + token + "/";
  std::optional<std::string> relative = relativePath(root, folderOf(documentPath));
  if (!relative || *relative == "." || !localPath(*relative)) return base;
  // Encoding each element by itself keeps the slashes between them: with root "/notes", a document
  // in "/notes/a b/c" adds "a%20b/c/".
  for (std::string_view element : splitElements(*relative)) base += escapePathSegment(element) + "/";
  return base;
}

}  // namespace ombrel
