// The delta package format: a 13-byte signature line ("ombr delta 1\n"),
// the LEB128 length of the compressed index, the index (raw DEFLATE of a
// JSON object, at most 16 MiB inflated) and the entries' data sections back
// to back. This unit reads the index and checks every entry's shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace ombrel::updater {

// The release tooling's tag opens the signature line.
inline constexpr std::string_view kDeltaSignature = "ombr delta 1\n";
inline constexpr size_t kMaxDeltaIndex = 16'777'216;

struct DeltaEntry {
  enum class Kind { Directory, Link, Copied, Patched, New };
  Kind kind = Kind::New;
  std::string path;     // cleaned, valid and unique
  std::string link;     // target of a link
  unsigned mode = 0;    // permission bits
  uint64_t size = 0;    // length of the resulting file
  std::string sha256;   // lower-case hexadecimal digest of the resulting file
  std::string from;     // installed base of a copied or patched file
  uint64_t data = 0;    // length of the data section
  uint64_t offset = 0;  // where the data section starts in the file
};

struct DeltaIndex {
  std::string from;
  std::string version;
  std::vector<DeltaEntry> entries;
};

// Reads the index of the delta package open as `fd` (`fileSize` bytes) and
// validates it: "not a delta update" when the signature line differs,
// "damaged delta update" for any fault of length, index or entries, and
// "delta update link %q points outside the app" for a link leaving it.
Result<DeltaIndex> readDeltaIndex(int fd, uint64_t fileSize);

}  // namespace ombrel::updater
