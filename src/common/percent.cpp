/*
 * Decodes percent escapes in one pass over the text. Both decoders ask escapeAt for the byte at a
 * position and differ only when it answers -1: the strict one gives up, the lenient one copies the
 * character.
 */
#include "common/percent.h"

namespace ombrel {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the escape at `at`, or -1 when there is no whole escape there.
int escapeAt(std::string_view text, size_t at) {
  // Both digits must lie inside the text: for "%41" at 0, 2 >= 3 is false and the escape counts;
  // "%4" is refused.
  if (text[at] != '%' || at + 2 >= text.size()) return -1;
  const int high = hexValue(text[at + 1]), low = hexValue(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int byte = escapeAt(text, i);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
    // Together with the loop's own step this passes the whole escape, so output is never decoded
    // again: "%2541" gives "%41".
    i += 2;
  }
  return out;
}

std::string percentDecodeLenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int byte = escapeAt(text, i);
    if (byte < 0) {
      out += text[i];
      continue;
    }
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

}  // namespace ombrel
