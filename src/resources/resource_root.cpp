#include "resources/resource_root.h"

#include <array>
#include <optional>
#include <vector>

namespace ombrel {
namespace {

std::vector<std::string_view> splitElements(std::string_view path) {
  std::vector<std::string_view> elements;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    elements.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return elements;
    start = slash + 1;
  }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Windows treats these names as devices whatever follows a dot, and ignores
// trailing spaces; a path with such an element cannot name a plain file
// there, so it is never local anywhere.
bool deviceName(std::string_view element) {
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (sameLetters(base, name)) return true;
  if (base.size() < 4 || !(sameLetters(base.substr(0, 3), "COM") || sameLetters(base.substr(0, 3), "LPT")))
    return false;
  std::string_view number = base.substr(3);
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  // Superscript one, two and three count as digits too.
  return number == "\u00b9" || number == "\u00b2" || number == "\u00b3";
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
  if (common < baseElements.size() && baseElements[common] == "..") return std::nullopt;
  std::string out;
  for (size_t i = common; i < baseElements.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < targetElements.size(); ++i) {
    if (!out.empty()) out += '/';
    out += targetElements[i];
  }
  return out.empty() ? "." : out;
}

std::string folderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return cleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

}  // namespace

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view element : splitElements(path)) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing lies above "/"
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

bool localPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  for (std::string_view element : splitElements(path))
    if (deviceName(element)) return false;
  std::string cleaned = cleanPath(path);
  return cleaned != ".." && !cleaned.starts_with("../");
}

bool insideRoot(const std::string& root, const std::string& target) {
  std::optional<std::string> relative = relativePath(root, target);
  return relative && (*relative == "." || localPath(*relative));
}

std::string escapePathSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || std::string_view("-_.~$&+:=@").find(c) != std::string_view::npos;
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
  for (std::string_view element : splitElements(*relative)) base += escapePathSegment(element) + "/";
  return base;
}

}  // namespace ombrel
