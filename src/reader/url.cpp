#include "reader/url.h"

#include <cctype>
#include <optional>
#include <string>

#include "common/percent.h"
#include "contract/error_kinds.h"

namespace ombrel {
namespace {

constexpr const char* kUnsupported = "不支持此链接类型";
constexpr const char* kIncomplete = "链接地址不完整";

// The text does not parse as a URL: control characters or a broken escape.
bool malformed(std::string_view url) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return true;
  return !percentDecode(url);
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
    if (close == std::string_view::npos) return fail(kinds::kRefused, kUnsupported);
    host = host.substr(0, close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  for (char c : host)
    if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '`' || c == '{' || c == '}' || c == '|' || c == '\\' ||
        c == '^')
      return fail(kinds::kRefused, kUnsupported);
  return std::string(host);
}

// The text with its percent-escapes decoded again and again until none is
// left, so that an escape hidden behind another one is seen too; none when
// it still holds escapes after a few rounds, which no honest address needs.
// The bound keeps a long chain of escapes from taking quadratic time.
std::optional<std::string> fullyDecoded(std::string_view text) {
  constexpr int kRounds = 4;
  std::string current(text);
  for (int round = 0; round <= kRounds; ++round) {
    std::string next = percentDecodeLenient(current);
    if (next == current) return current;
    current = std::move(next);
  }
  return std::nullopt;
}

// Whether a mail address asks the mail client to attach a file. Some mail
// clients honour "attach" and "attachment" among the header fields of a
// "mailto" URL and attach the local file it names, so a link in a document
// could send the reader's files away. The address is read as the most
// lenient client would: escapes decoded first, even an escaped "?", "&" or
// "=", fields split at "&" and also at ";", "?" and "#", names compared
// without regard to case and surrounding blanks. An address escaped too
// deeply to read counts as asking. A plain address with a subject or a
// body still passes.
bool asksForAttachment(std::string_view url) {
  const std::optional<std::string> unescaped = fullyDecoded(url);
  if (!unescaped) return true;
  const std::string& decoded = *unescaped;
  size_t query = decoded.find('?');
  if (query == std::string::npos) return false;
  std::string_view fields = std::string_view(decoded).substr(query + 1);
  size_t start = 0;
  while (start <= fields.size()) {
    size_t end = fields.find_first_of("&;?#", start);
    if (end == std::string_view::npos) end = fields.size();
    std::string_view field = fields.substr(start, end - start);
    std::string name(field.substr(0, field.find('=')));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t first = name.find_first_not_of(" \t");
    if (first != std::string::npos) name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (name == "attach" || name == "attachment") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Status checkExternalURL(std::string_view url) {
  if (malformed(url)) return fail(kinds::kRefused, kUnsupported);
  std::string scheme = schemeOf(url);
  if (scheme == "mailto") {
    if (asksForAttachment(url)) return fail(kinds::kRefused, kUnsupported);
    return {};
  }
  if (scheme != "http" && scheme != "https") return fail(kinds::kRefused, kUnsupported);
  std::string host = TRY(hostOf(url.substr(scheme.size() + 1)));
  if (host.empty()) return fail(kinds::kRefused, kIncomplete);
  return {};
}

}  // namespace ombrel
