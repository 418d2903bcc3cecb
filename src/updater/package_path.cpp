/*
 * Both rules clean a path lexically and then judge the result by how it begins.
 */
#include "updater/package_path.h"

#include "common/paths.h"

namespace ombrel::updater {

std::optional<std::string> packagePath(std::string_view name) {
  std::string clean = cleanPath(name);
  if (clean == "." || clean.starts_with('/') || clean == ".." || clean.starts_with("../")) return std::nullopt;
  return clean;
}

bool linkStaysInside(std::string_view path, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  size_t slash = path.rfind('/');
  // A link at "a/b" with target "../c" is judged as "a/../c"; a link at the top has no folder to
  // put in front.
  std::string folder = slash == std::string_view::npos ? "" : std::string(path.substr(0, slash)) + "/";
  std::string resolved = cleanPath(folder + std::string(target));
  return resolved != ".." && !resolved.starts_with("../") && !resolved.starts_with('/');
}

}  // namespace ombrel::updater
