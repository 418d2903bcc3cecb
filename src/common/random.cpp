#include "common/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ombrel {
namespace {

void fill(uint8_t* bytes, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(bytes, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without a secure source no token may be made at all.
      std::abort();
    }
    bytes += got;
    n -= static_cast<size_t>(got);
  }
}

// Each byte picks one of `alphabet`'s characters; bytes that would bias the
// choice are drawn again.
std::string draw(std::string_view alphabet, size_t length) {
  const unsigned limit = 256 - 256 % alphabet.size();
  std::string out;
  out.reserve(length);
  uint8_t buffer[64];
  while (out.size() < length) {
    fill(buffer, sizeof buffer);
    for (uint8_t b : buffer) {
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      if (out.size() == length) break;
    }
  }
  return out;
}

}  // namespace

std::string randomToken() { return draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 26); }

std::string randomSuffix(size_t length) { return draw("abcdefghijklmnopqrstuvwxyz0123456789", length); }

}  // namespace ombrel
