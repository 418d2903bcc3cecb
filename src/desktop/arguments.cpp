/*
 * Turns command-line arguments into document paths. Each argument is tried as a local file URL
 * first; whatever fileURLPath declines is taken as a plain path, and a relative one is joined to
 * the working folder. Empty arguments are dropped and the others keep their order.
 */
#include "desktop/arguments.h"

#include <cctype>

#include "common/percent.h"

namespace ombrel::desktop {
namespace {

// The local path of a "file:" URL; none for other hosts, queries or broken escapes.
std::optional<std::string> fileURLPath(std::string_view url) {
  constexpr std::string_view prefix = "file://";
  if (url.size() < prefix.size()) return std::nullopt;
  // The scheme matches in any letter case; the cast keeps tolower defined for bytes above 127.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return std::nullopt;
  std::string_view rest = url.substr(prefix.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest = rest.substr(slash);
  // Tested before decoding, so a file name may still contain these characters when they are
  // escaped, as in "%3F".
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  // An escaped NUL byte would cut the path short where the system reads it.
  std::optional<std::string> path = percentDecode(rest);
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> documentArgument(std::string_view argument, const std::string& workingFolder) {
  if (argument.empty()) return std::nullopt;
  if (auto local = fileURLPath(argument)) return *local;
  if (argument.front() == '/' || workingFolder.empty()) return std::string(argument);
  // A folder that already ends in "/" gets no second one: "/" and "a.md" give "/a.md".
  return workingFolder + (workingFolder.back() == '/' ? "" : "/") + std::string(argument);
}

std::vector<std::string> documentArguments(const std::vector<std::string>& arguments,
                                           const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const auto& argument : arguments)
    if (auto path = documentArgument(argument, workingFolder)) paths.push_back(*path);
  return paths;
}

}  // namespace ombrel::desktop
