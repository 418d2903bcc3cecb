// Reading a raw DEFLATE stream (zlib, no header) that occupies an exact
// byte range of a file, as the parts of a delta package do. The stream
// must end exactly where its range ends; bytes after its end or a range
// that ends before the stream does make it damaged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"

namespace ombrel::updater {

class Inflate {
 public:
  Inflate(int fd, uint64_t offset, uint64_t length);
  ~Inflate();
  Inflate(const Inflate&) = delete;
  Inflate& operator=(const Inflate&) = delete;

  // Up to `size` bytes of output; 0 only at the end of the stream.
  Result<size_t> read(unsigned char* out, size_t size);
  // Exactly `size` bytes, or fails.
  Status readExact(unsigned char* out, size_t size);
  // The next byte, or nothing at the end of the stream.
  Result<std::optional<unsigned char>> readByte();
  // Whether all output has been read and the stream is complete.
  Result<bool> atEnd();

 private:
  Status fill();

  struct State;
  std::unique_ptr<State> state_;
};

// Inflates the whole range into memory, failing when it would exceed `limit` bytes.
Result<std::string> inflateAll(int fd, uint64_t offset, uint64_t length, size_t limit);

}  // namespace ombrel::updater
