/*
 * Finds and sets headers by name without regard to case, and adds up a body's length.
 */
#include "shell/scheme.h"

#include <strings.h>

namespace ombrel::shell {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  // A string_view need not end in a null byte, so the size bounds the comparison.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string find(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return {};
}

}  // namespace

std::string SchemeRequest::header(std::string_view name) const { return find(headers, name); }

std::string SchemeResponse::header(std::string_view name) const { return find(headers, name); }

void SchemeResponse::setHeader(std::string name, std::string value) {
  for (auto& [key, existing] : headers)
    if (sameName(key, name)) {
      // Only the first match changes, and its name keeps the spelling it had.
      existing = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

off_t SchemeResponse::bodyLength() const {
  off_t total = 0;
  // With a file set, bytes is ignored: 5 literal bytes and a 100-byte slice give 105.
  for (const auto& part : body) total += part.file ? part.length : static_cast<off_t>(part.bytes.size());
  return total;
}

}  // namespace ombrel::shell
