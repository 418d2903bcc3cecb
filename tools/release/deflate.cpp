/*
 * Compresses a byte string in memory into one raw DEFLATE stream, collecting zlib's output through
 * a fixed buffer.
 */
#include "deflate.h"

#include <zlib.h>

#include <stdexcept>

namespace ombrel::release {

std::string deflateRaw(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out;
  char buffer[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  // Fed in slices, so that inputs beyond 4 GiB fit zlib's 32-bit counters.
  size_t left = bytes.size();
  int ret;
  do {
    if (z.avail_in == 0 && left > 0) {
      z.avail_in = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
      left -= z.avail_in;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    // Taking the last slice brings `left` to 0, which switches to Z_FINISH; the loop then drains
    // the output until the stream ends. Empty input finishes from the first call.
    ret = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (ret != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

}  // namespace ombrel::release
