// The vector form of strict UTF-8 validation, 32 bytes at a time, shared by
// plain validation and the single decoding pass over a document. Only
// compiled into functions built for AVX2 and called after a CPU check.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/utf8_lookup.h"

#define OMBREL_AVX2 __attribute__((target("avx2,bmi,popcnt")))

namespace ombrel::detail {

// Whether the processor runs the instructions OMBREL_AVX2 functions use.
inline bool avx2Supported() {
  static const bool supported =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  return supported;
}

// Each block is checked with the tables of utf8_lookup.h, for every byte
// and the byte before it. Sequences of three and four bytes are checked by
// matching a lead two or three positions back against the continuation
// bytes found. A block that ends inside a sequence is marked incomplete and
// must be followed by the rest of it.
class Utf8Blocks {
 public:
  OMBREL_AVX2 Utf8Blocks()
      : byte1High_(table(utf8lookup::kByte1High)),
        byte1Low_(table(utf8lookup::kByte1Low)),
        byte2High_(table(utf8lookup::kByte2High)),
        incompleteAbove_(incompleteAbove()),
        previous_(_mm256_setzero_si256()),
        error_(_mm256_setzero_si256()),
        incomplete_(_mm256_setzero_si256()) {}

  OMBREL_AVX2 void check(__m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
      error_ = _mm256_or_si256(error_, incomplete_);
      incomplete_ = _mm256_setzero_si256();
    } else {
      const __m256i prev1 = shifted<1>(input);
      const __m256i special = _mm256_and_si256(
          _mm256_and_si256(_mm256_shuffle_epi8(byte1High_, high(prev1)),
                           _mm256_shuffle_epi8(byte1Low_, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
          _mm256_shuffle_epi8(byte2High_, high(input)));
      const __m256i third = _mm256_subs_epu8(shifted<2>(input), _mm256_set1_epi8(char(0xE0 - 0x80)));
      const __m256i fourth = _mm256_subs_epu8(shifted<3>(input), _mm256_set1_epi8(char(0xF0 - 0x80)));
      const __m256i mustContinue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
      error_ = _mm256_or_si256(error_, _mm256_xor_si256(mustContinue, special));
      incomplete_ = _mm256_subs_epu8(input, incompleteAbove_);
    }
    previous_ = input;
  }

  // The last bytes of the text, fewer than 32, padded with zero bytes: a
  // sequence cut short by the end of the text then fails like one cut
  // short by an ASCII byte. Called exactly once, also with no bytes.
  OMBREL_AVX2 void finish(const uint8_t* p, size_t n) {
    alignas(32) uint8_t tail[32] = {};
    if (n) std::memcpy(tail, p, n);
    check(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  }

  OMBREL_AVX2 bool valid() const { return _mm256_testz_si256(error_, error_); }

 private:
  static OMBREL_AVX2 __m256i table(const uint8_t (&t)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  // A lead byte this close to the end of a block needs the next block.
  static OMBREL_AVX2 __m256i incompleteAbove() {
    return _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
  }
  static OMBREL_AVX2 __m256i high(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
  }
  // The input moved up by `n` bytes, the gap filled from the end of the
  // previous block.
  template <int n>
  OMBREL_AVX2 __m256i shifted(__m256i input) const {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous_, input, 0x21), 16 - n);
  }

  // The lookup tables, kept in registers while a text is checked.
  __m256i byte1High_;
  __m256i byte1Low_;
  __m256i byte2High_;
  __m256i incompleteAbove_;
  __m256i previous_;
  __m256i error_;
  __m256i incomplete_;
};

}  // namespace ombrel::detail

#endif
