#include "reader/url.h"

#include <cctype>
#include <string>

namespace ombrel {
namespace {

constexpr const char* kUnsupported = "不支持此链接类型";
constexpr const char* kIncomplete = "链接地址不完整";

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The text does not parse as a URL: control characters or a broken escape.
bool malformed(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) return true;
  }
  return false;
}

// The scheme in lower case, or empty when the text has none.
std::string schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return scheme;
}

// The host of "//authority..." after the scheme; empty when there is none.
// Fails when the host holds characters no host may hold.
Result<std::string> hostOf(std::string_view rest) {
  if (rest.substr(0, 2) != "//") return std::string();
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return fail(kUnsupported);
    host = host.substr(0, close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  for (char c : host)
    if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '`' || c == '{' || c == '}' || c == '|' || c == '\\' ||
        c == '^')
      return fail(kUnsupported);
  return std::string(host);
}

}  // namespace

Status checkExternalURL(std::string_view url) {
  if (malformed(url)) return fail(kUnsupported);
  std::string scheme = schemeOf(url);
  if (scheme == "mailto") return {};
  if (scheme != "http" && scheme != "https") return fail(kUnsupported);
  std::string host = TRY(hostOf(url.substr(scheme.size() + 1)));
  if (host.empty()) return fail(kIncomplete);
  return {};
}

}  // namespace ombrel
