/*
 * Turns command-line arguments into paths to open, keeping their order and dropping those that
 * give none. A local file URL is percent-decoded, an absolute path stays as it is, and a relative
 * one is joined to the working folder.
 */
#include "shell/arguments.h"

#include <cctype>

namespace ombrel::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The local path of a "file:" URL; none for other hosts, queries or broken escapes.
std::optional<std::string> fileURLPath(std::string_view url) {
  constexpr std::string_view prefix = "file://";
  if (url.size() < prefix.size()) return std::nullopt;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return std::nullopt;
  std::string_view rest = url.substr(prefix.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest = rest.substr(slash);
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path.push_back(rest[i]);
      continue;
    }
    // Both hex digits must exist: in "/%41" the index is 1 and 3 is below the size of 4, while
    // "/%4" is refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    int high = hexValue(rest[i + 1]), low = hexValue(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char decoded = static_cast<char>(high * 16 + low);
    // A zero byte would cut the path short in C file calls.
    if (decoded == '\0') return std::nullopt;
    path.push_back(decoded);
    // The loop's own step passes the third character of the escape.
    i += 2;
  }
  return path;
}

}  // namespace

std::optional<std::string> documentArgument(std::string_view argument, const std::string& workingFolder) {
  if (argument.empty()) return std::nullopt;
  if (auto local = fileURLPath(argument)) return *local;
  if (argument.front() == '/' || workingFolder.empty()) return std::string(argument);
  return workingFolder + (workingFolder.back() == '/' ? "" : "/") + std::string(argument);
}

std::vector<std::string> documentArguments(const std::vector<std::string>& arguments, const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const auto& argument : arguments)
    if (auto path = documentArgument(argument, workingFolder)) paths.push_back(*path);
  return paths;
}

}  // namespace ombrel::shell
