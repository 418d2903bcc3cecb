/*
 * Copies text between double quotes, keeping printable ASCII and valid UTF-8 sequences, and writes
 * the remaining bytes as escapes.
 */
#include "updater/quote.h"

#include <fmt/format.h>

namespace ombrel::updater {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
size_t utf8Length(std::string_view s, size_t at) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  size_t length;
  unsigned int min;
  unsigned int cp;
  // 0xC0 and 0xC1 could begin only overlong forms, and bytes above 0xF4 only values past 0x10FFFF,
  // so they have no branch here.
  if (c >= 0xC2 && c <= 0xDF) length = 2, min = 0x80, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) length = 3, min = 0x800, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) length = 4, min = 0x10000, cp = c & 0x07;
  else return 0;
  if (at + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[at + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses surrogates and overlong forms: E0 80 80 decodes to 0, below the minimum of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (size_t length = utf8Length(text, i)) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        // Only this one byte is escaped, so a valid sequence starting at the next byte is still
        // kept whole.
        out += fmt::format("\\x{:02x}", c);
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace ombrel::updater
