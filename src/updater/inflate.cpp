/*
 * Decompresses a byte range of a file through two 64 KiB buffers, one for compressed input and one
 * for output. The reading methods first call fill, which returns with unread output or with the
 * stream ended, and then take bytes from the output buffer. They share one position, so calls may
 * be mixed freely. pread is given its own offset, which leaves the descriptor's file position
 * alone.
 */
#include "updater/inflate.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace ombrel::updater {

struct Inflate::State {
  z_stream z{};
  bool ready = false;
  int fd = -1;
  uint64_t next = 0, end = 0;  // the part of the range not read yet
  std::vector<unsigned char> in = std::vector<unsigned char>(1 << 16);
  std::vector<unsigned char> out = std::vector<unsigned char>(1 << 16);
  size_t outAt = 0, outEnd = 0;
  bool ended = false;
};

Inflate::Inflate(int fd, uint64_t offset, uint64_t length) : state_(std::make_unique<State>()) {
  state_->fd = fd;
  state_->next = offset;
  state_->end = offset + length;
  // Negative window bits select raw DEFLATE, here with a 32 KiB window. A constructor cannot
  // return an error, so a failed setup is reported by the first fill.
  state_->ready = inflateInit2(&state_->z, -15) == Z_OK;
}

Inflate::~Inflate() {
  if (state_->ready) inflateEnd(&state_->z);
}

Status Inflate::fill() {
  State& s = *state_;
  if (!s.ready) return fail("out of memory");
  // Loops because inflate can consume input without yielding any output yet.
  while (s.outAt == s.outEnd && !s.ended) {
    if (s.z.avail_in == 0 && s.next < s.end) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(s.in.size(), s.end - s.next));
      ssize_t n = ::pread(s.fd, s.in.data(), want, static_cast<off_t>(s.next));
      if (n < 0) return failErrno();
      if (n == 0) return fail("the compressed data ends early");
      s.next += static_cast<uint64_t>(n);
      s.z.next_in = s.in.data();
      s.z.avail_in = static_cast<uInt>(n);
    }
    s.z.next_out = s.out.data();
    s.z.avail_out = static_cast<uInt>(s.out.size());
    int ret = inflate(&s.z, Z_NO_FLUSH);
    s.outAt = 0;
    s.outEnd = s.out.size() - s.z.avail_out;
    if (ret == Z_STREAM_END) {
      s.ended = true;
      if (s.z.avail_in != 0 || s.next != s.end) return fail("the compressed data is followed by other bytes");
    } else if (ret == Z_BUF_ERROR && s.z.avail_in == 0 && s.next == s.end) {
      return fail("the compressed data ends early");
    } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
      return fail("the compressed data is damaged");
    }
  }
  return {};
}

Result<size_t> Inflate::read(unsigned char* out, size_t size) {
  TRY(fill());
  State& s = *state_;
  size_t n = std::min(size, s.outEnd - s.outAt);
  std::memcpy(out, s.out.data() + s.outAt, n);
  s.outAt += n;
  return n;
}

// read hands out at most what is buffered, so a larger request takes several rounds.
Status Inflate::readExact(unsigned char* out, size_t size) {
  while (size > 0) {
    size_t n = TRY(read(out, size));
    if (n == 0) return fail("the compressed data ends early");
    out += n;
    size -= n;
  }
  return {};
}

Result<std::optional<unsigned char>> Inflate::readByte() {
  TRY(fill());
  State& s = *state_;
  if (s.outAt == s.outEnd) return std::optional<unsigned char>{};
  return std::optional<unsigned char>(s.out[s.outAt++]);
}

Result<bool> Inflate::atEnd() {
  TRY(fill());
  return state_->outAt == state_->outEnd;
}

Result<std::string> inflateAll(int fd, uint64_t offset, uint64_t length, size_t limit) {
  Inflate stream(fd, offset, length);
  std::string out;
  unsigned char buffer[1 << 16];
  for (;;) {
    size_t n = TRY(stream.read(buffer, sizeof buffer));
    if (n == 0) return out;
    // `out` never grows past the limit, so the subtraction cannot wrap. With a limit of 100000 and
    // 65536 bytes held, up to 34464 more are accepted.
    if (n > limit - out.size()) return fail("the compressed data is too large");
    out.append(reinterpret_cast<const char*>(buffer), n);
  }
}

}  // namespace ombrel::updater
