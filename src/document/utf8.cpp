#include "document/utf8.h"

#include <cstdint>
#include <cstring>

#include "document/utf8_avx2.h"

namespace ombrel {

namespace detail {

bool validUtf8Scalar(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const uint8_t lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The range of the second byte depends on the lead; the later bytes
    // are plain continuation bytes (Unicode Table 3-7).
    size_t length;
    uint8_t low = 0x80, high = 0xBF;
    if (lead < 0xC2) return false;
    if (lead < 0xE0) {
      length = 2;
    } else if (lead < 0xF0) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead < 0xF5) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i < length) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace detail

#if defined(__x86_64__)
namespace {

OMBREL_AVX2 bool validUtf8Avx2(const uint8_t* p, size_t n) {
  detail::Utf8Blocks blocks;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    blocks.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    // Stop early on a bad block so that a wrong file is refused quickly.
    if ((i & 0xFFFF) == 0 && !blocks.valid()) return false;
  }
  blocks.finish(p + i, n - i);
  return blocks.valid();
}

}  // namespace
#endif

bool validUtf8(std::string_view text) {
#if defined(__x86_64__)
  if (detail::avx2Supported()) return validUtf8Avx2(reinterpret_cast<const uint8_t*>(text.data()), text.size());
#endif
  return detail::validUtf8Scalar(text);
}

}  // namespace ombrel
