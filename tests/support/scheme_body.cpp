/*
 * Joins the parts of a response body in order, copying literal bytes and reading file slices with
 * pread, which leaves the descriptor's position alone.
 */
#include "support/scheme_body.h"

#include <unistd.h>

namespace ombrel::testing {

std::string bodyOf(const shell::SchemeResponse& response) {
  std::string out;
  for (const auto& part : response.body) {
    if (!part.file) {
      out += part.bytes;
      continue;
    }
    std::string chunk(static_cast<size_t>(part.length), '\0');
    off_t done = 0;
    while (done < part.length) {
      ssize_t got =
          ::pread(part.file->get(), chunk.data() + done, static_cast<size_t>(part.length - done), part.offset + done);
      // A file shorter than its slice, or a read error, ends the part early with the bytes read so
      // far.
      if (got <= 0) break;
      done += got;
    }
    chunk.resize(static_cast<size_t>(done));
    out += chunk;
  }
  return out;
}

}  // namespace ombrel::testing
