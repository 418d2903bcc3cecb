// The 64-byte form of the vector UTF-8 check in utf8_avx2.h, for processors
// with AVX-512 and its byte permutes. Only compiled into functions built
// for those instructions and called after a CPU check.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "document/utf8_lookup.h"

#define OMBREL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

namespace ombrel::detail {

// Whether the processor runs the instructions OMBREL_AVX512 functions use.
inline bool avx512Supported() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                                __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                                __builtin_cpu_supports("popcnt");
  return supported;
}

// The same lookups as Utf8Blocks (see there for the method), on 64 bytes.
class Utf8Blocks512 {
 public:
  OMBREL_AVX512 Utf8Blocks512()
      : byte1High_(table(utf8lookup::kByte1High)),
        byte1Low_(table(utf8lookup::kByte1Low)),
        byte2High_(table(utf8lookup::kByte2High)),
        incompleteAbove_(incompleteAbove()),
        shift1_(shiftIndex(1)),
        shift2_(shiftIndex(2)),
        shift3_(shiftIndex(3)),
        previous_(_mm512_setzero_si512()),
        error_(_mm512_setzero_si512()),
        incomplete_(_mm512_setzero_si512()) {}

  OMBREL_AVX512 void check(__m512i input) {
    if (_mm512_movepi8_mask(input) == 0) {
      error_ = _mm512_or_si512(error_, incomplete_);
      incomplete_ = _mm512_setzero_si512();
    } else {
      const __m512i prev1 = _mm512_permutex2var_epi8(previous_, shift1_, input);
      const __m512i special = _mm512_and_si512(
          _mm512_and_si512(_mm512_shuffle_epi8(byte1High_, high(prev1)),
                           _mm512_shuffle_epi8(byte1Low_, _mm512_and_si512(prev1, _mm512_set1_epi8(0x0F)))),
          _mm512_shuffle_epi8(byte2High_, high(input)));
      const __m512i prev2 = _mm512_permutex2var_epi8(previous_, shift2_, input);
      const __m512i prev3 = _mm512_permutex2var_epi8(previous_, shift3_, input);
      const __m512i third = _mm512_subs_epu8(prev2, _mm512_set1_epi8(char(0xE0 - 0x80)));
      const __m512i fourth = _mm512_subs_epu8(prev3, _mm512_set1_epi8(char(0xF0 - 0x80)));
      const __m512i mustContinue = _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(char(0x80)));
      error_ = _mm512_or_si512(error_, _mm512_xor_si512(mustContinue, special));
      incomplete_ = _mm512_subs_epu8(input, incompleteAbove_);
    }
    previous_ = input;
  }

  // The last bytes of the text, fewer than 64, padded with zero bytes (see
  // Utf8Blocks::finish). Called exactly once, also with no bytes.
  OMBREL_AVX512 void finish(const uint8_t* p, size_t n) {
    const __mmask64 present = n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
    check(_mm512_maskz_loadu_epi8(present, p));
  }

  OMBREL_AVX512 bool valid() const { return _mm512_test_epi8_mask(error_, error_) == 0; }

 private:
  static OMBREL_AVX512 __m512i table(const uint8_t (&t)[16]) {
    alignas(64) uint8_t wide[64];
    for (int i = 0; i < 64; ++i) wide[i] = t[i % 16];
    return _mm512_load_si512(wide);
  }
  static OMBREL_AVX512 __m512i incompleteAbove() {
    alignas(64) uint8_t bytes[64];
    for (uint8_t& b : bytes) b = 0xFF;
    bytes[61] = 0xF0 - 1;
    bytes[62] = 0xE0 - 1;
    bytes[63] = 0xC0 - 1;
    return _mm512_load_si512(bytes);
  }
  // Indexes that pick, for each byte, the byte `n` places earlier in the
  // previous block followed by this one.
  static OMBREL_AVX512 __m512i shiftIndex(int n) {
    alignas(64) uint8_t index[64];
    for (int i = 0; i < 64; ++i) index[i] = uint8_t(64 - n + i);
    return _mm512_load_si512(index);
  }
  static OMBREL_AVX512 __m512i high(__m512i v) {
    return _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0F));
  }

  __m512i byte1High_, byte1Low_, byte2High_, incompleteAbove_;
  __m512i shift1_, shift2_, shift3_;
  __m512i previous_, error_, incomplete_;
};

}  // namespace ombrel::detail

#endif
