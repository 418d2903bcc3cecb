// The lookup tables of the vector UTF-8 check, shared by its 32- and
// 64-byte forms. Each table maps a nibble to the set of errors it allows;
// an error is found where the high and low nibbles of a byte and the high
// nibble of the next byte all allow it.
#pragma once

#include <cstdint>

namespace ombrel::detail::utf8lookup {

inline constexpr uint8_t kTooShort = 1 << 0;      // lead byte followed by a non-continuation
inline constexpr uint8_t kTooLong = 1 << 1;       // ASCII followed by a continuation
inline constexpr uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
inline constexpr uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF 90..BF
inline constexpr uint8_t kSurrogate = 1 << 4;     // ED A0..BF
inline constexpr uint8_t kOverlong2 = 1 << 5;     // C0..C1 followed by a continuation
inline constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
inline constexpr uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
inline constexpr uint8_t kTwoConts = 1 << 7;      // continuation after continuation
inline constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
inline constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;

// The tables are laid out by hand so that their rows follow the nibble groups.
// clang-format off
// Indexed by the high nibble of the earlier byte.
alignas(16) inline constexpr uint8_t kByte1High[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

// Indexed by the low nibble of the earlier byte.
alignas(16) inline constexpr uint8_t kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry, kCarry,
    kCarry | kTooLarge,
    kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
    kLarge | kSurrogate,
    kLarge, kLarge};

// Indexed by the high nibble of the later byte.
alignas(16) inline constexpr uint8_t kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort, kTooShort, kTooShort, kTooShort};
// clang-format on

}  // namespace ombrel::detail::utf8lookup
