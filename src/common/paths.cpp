/*
 * Works on paths purely as text, splitting at "/" and never asking the system. cleanPath does the
 * normalising and folderOf relies on it, while folderAsWritten and lastPathElement only cut the
 * text. The device-name check looks at a single element, so a caller splits the path first.
 */
#include "common/paths.h"

#include <vector>

namespace ombrel {
namespace {

// Folds ASCII letters only, independent of the locale; other bytes compare as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

std::string cleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> kept;
  size_t start = 0;
  // With "<=" an empty path or a trailing "/" yields one last empty element, which is skipped;
  // after the final element start is size + 1 and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A kept ".." cannot be cancelled by another: "a/../../b" drops "a", keeps the second ".."
      // and gives "../b".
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

std::string folderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The slash stays in the cut, so "/x" becomes "/" and not an empty text, which would clean to
  // ".".
  return cleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string folderAsWritten(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string lastPathElement(std::string_view path) {
  if (path.empty()) return ".";
  const size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  path = path.substr(0, end + 1);
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool windowsDeviceName(std::string_view element) {
  // Cuts at the first dot, so "nul.tar.gz" is tested as "nul".
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (sameLetters(base, name)) return true;
  if (base.size() < 4 || !(sameLetters(base.substr(0, 3), "COM") || sameLetters(base.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  // The superscript digits take more than one byte in UTF-8, so they are compared as whole
  // strings; "COM10" matches neither test.
  return number == "\u00b9" || number == "\u00b2" || number == "\u00b3";
}

}  // namespace ombrel
