#include "document/text_scan.h"

#include <cstdint>
#include <cstring>

#include "document/utf8.h"
#include "document/utf8_avx2.h"
#include "document/utf8_avx512.h"

namespace ombrel::detail {

namespace {

// Normalises in[from, end) into out from output position `o` and returns
// the new output position.
size_t normalizeTail(const char* in, size_t from, size_t end, char* out, size_t o) {
  for (size_t i = from; i < end; ++i) {
    if (in[i] != '\r') {
      out[o++] = in[i];
      continue;
    }
    out[o++] = '\n';
    if (i + 1 < end && in[i + 1] == '\n') ++i;
  }
  return o;
}

void countTail(const char* in, size_t from, size_t end, size_t& feeds, size_t& pairs) {
  for (size_t i = from; i < end; ++i) {
    if (in[i] != '\n') continue;
    ++feeds;
    if (i > 0 && in[i - 1] == '\r') ++pairs;
  }
}

size_t normalizeScalar(const char* in, size_t n, char* out, TextScan* scan) {
  if (scan) {
    scan->validUtf8 = validUtf8Scalar({in, n});
    countTail(in, 0, n, scan->lineFeeds, scan->crlfPairs);
  }
  return normalizeTail(in, 0, n, out, 0);
}

#if defined(__x86_64__)
// Each 32-byte block is stored whole at its output position; then, for each
// carriage return in it, in order, the rest of the input is stored again one
// byte further back when the return starts a pair, or the return is
// overwritten by a line feed when it stands alone. Later stores never touch
// what earlier ones settled, and the next block overwrites whatever ran
// past this one, so the output is exact and never longer than the input.
OMBREL_AVX2 size_t normalizeAvx2(const char* in, size_t n, char* out, TextScan* scan) {
  Utf8Blocks blocks;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  // Counted in locals: stores through `out` may alias anything behind a pointer.
  size_t feedCount = 0, pairCount = 0;
  uint32_t carry = 0;  // the previous block ended in a carriage return
  size_t removed = 0;
  size_t pos = 0;
  // A store after a return reads up to 32 bytes past it, so blocks are
  // taken while a block and a byte more remain.
  for (; pos + 64 <= n; pos += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos));
    uint32_t returns = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)));
    if (scan) {
      blocks.check(v);
      const uint32_t feeds = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
      feedCount += size_t(__builtin_popcount(feeds));
      pairCount += size_t(__builtin_popcount(feeds & ((returns << 1) | carry)));
      carry = returns >> 31;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + pos - removed), v);
    while (returns) {
      const size_t at = pos + size_t(__builtin_ctz(returns));
      returns &= returns - 1;
      if (in[at + 1] == '\n') {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at - removed),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + 1)));
        ++removed;
      } else {
        out[at - removed] = '\n';
      }
    }
  }
  if (scan) {
    countTail(in, pos, n, feedCount, pairCount);
    scan->lineFeeds = feedCount;
    scan->crlfPairs = pairCount;
    size_t i = pos;
    if (n - i >= 32) {
      blocks.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
      i += 32;
    }
    blocks.finish(reinterpret_cast<const uint8_t*>(in + i), n - i);
    scan->validUtf8 = blocks.valid();
  }
  return normalizeTail(in, pos, n, out, pos - removed);
}

// With AVX-512 the carriage returns of pairs are dropped by one compress
// of each 64-byte block, without a branch per return.
OMBREL_AVX512 size_t normalizeAvx512(const char* in, size_t n, char* out, TextScan* scan) {
  Utf8Blocks512 blocks;
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  size_t feedCount = 0, pairCount = 0;
  uint64_t carry = 0;  // the previous block ended in a carriage return
  size_t o = 0;
  size_t pos = 0;
  // The byte after each block decides whether its last return starts a pair.
  for (; pos + 65 <= n; pos += 64) {
    __m512i v = _mm512_loadu_si512(in + pos);
    const uint64_t returns = _mm512_cmpeq_epi8_mask(v, cr);
    const uint64_t feeds = _mm512_cmpeq_epi8_mask(v, lf);
    if (scan) {
      blocks.check(v);
      feedCount += size_t(__builtin_popcountll(feeds));
      pairCount += size_t(__builtin_popcountll(feeds & ((returns << 1) | carry)));
      carry = returns >> 63;
    }
    const uint64_t feedNext = (feeds >> 1) | (uint64_t(in[pos + 64] == '\n') << 63);
    const uint64_t dropped = returns & feedNext;
    v = _mm512_mask_mov_epi8(v, returns & ~feedNext, lf);
    _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(~dropped, v));
    o += 64 - size_t(__builtin_popcountll(dropped));
  }
  if (scan) {
    countTail(in, pos, n, feedCount, pairCount);
    scan->lineFeeds = feedCount;
    scan->crlfPairs = pairCount;
    size_t i = pos;
    if (n - i >= 64) {
      blocks.check(_mm512_loadu_si512(in + i));
      i += 64;
    }
    blocks.finish(reinterpret_cast<const uint8_t*>(in + i), n - i);
    scan->validUtf8 = blocks.valid();
  }
  return normalizeTail(in, pos, n, out, o);
}
#endif

}  // namespace

bool scanKernelSupported(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::scalar: return true;
#if defined(__x86_64__)
    case ScanKernel::avx2: return avx2Supported();
    case ScanKernel::avx512: return avx512Supported();
#endif
    default: return false;
  }
}

ScanKernel bestScanKernel() {
  static const ScanKernel best = scanKernelSupported(ScanKernel::avx512) ? ScanKernel::avx512
                                 : scanKernelSupported(ScanKernel::avx2) ? ScanKernel::avx2
                                                                         : ScanKernel::scalar;
  return best;
}

std::string normalizeScanning(std::string_view text, TextScan* scan, ScanKernel kernel) {
  if (scan) *scan = TextScan{};
  if (!scanKernelSupported(kernel)) kernel = ScanKernel::scalar;
  std::string out;
  out.resize_and_overwrite(text.size(), [&](char* dst, size_t) -> size_t {
#if defined(__x86_64__)
    if (kernel == ScanKernel::avx512) return normalizeAvx512(text.data(), text.size(), dst, scan);
    if (kernel == ScanKernel::avx2) return normalizeAvx2(text.data(), text.size(), dst, scan);
#endif
    return normalizeScalar(text.data(), text.size(), dst, scan);
  });
  return out;
}

}  // namespace ombrel::detail
