// LEB128 varints as delta packages store lengths and patch controls:
// unsigned ones in at most ten bytes, signed ones zig-zag encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::updater {

inline constexpr size_t kMaxVarintBytes = 10;

// Reads an unsigned varint at `at`, advancing past it. Fails on a varint
// that runs past the end, is longer than ten bytes or overflows 64 bits.
std::optional<uint64_t> readUvarint(std::string_view bytes, size_t& at);

// Incremental reading, one byte at a time, for varints inside a stream.
class UvarintReader {
 public:
  // Takes the next byte; true once the varint is complete. `damaged()`
  // tells whether it went wrong.
  bool push(unsigned char byte);
  bool damaged() const { return damaged_; }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0;
  unsigned shift_ = 0;
  bool damaged_ = false;
};

inline int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }
inline uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

void appendUvarint(std::string& out, uint64_t value);
inline void appendVarint(std::string& out, int64_t value) { appendUvarint(out, zigzag(value)); }

}  // namespace ombrel::updater
