#include "updater/package_path.h"

#include <vector>

namespace ombrel::updater {

std::string cleanPath(std::string_view path) {
  bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::optional<std::string> packagePath(std::string_view name) {
  std::string clean = cleanPath(name);
  if (clean == "." || clean.starts_with('/') || clean == ".." || clean.starts_with("../")) return std::nullopt;
  return clean;
}

bool linkStaysInside(std::string_view path, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string_view::npos ? "" : std::string(path.substr(0, slash)) + "/";
  std::string resolved = cleanPath(folder + std::string(target));
  return resolved != ".." && !resolved.starts_with("../") && !resolved.starts_with('/');
}

}  // namespace ombrel::updater
