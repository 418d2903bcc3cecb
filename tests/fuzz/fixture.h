// What the fuzz targets share: a scratch folder made once per run and
// removed at exit, listings that show a write outside a folder, the splitting of one input into fields, and the check
// that ends the run when a property fails. A failed property aborts, so
// libFuzzer keeps the input that broke it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::fuzz {

// A private folder for this run, on a memory file system where there is one.
const std::string& scratchFolder();

// Writes `bytes` to `path`, replacing it; aborts on failure.
void writeFile(const std::string& path, std::string_view bytes);

// The input split at line feeds into at most `count` fields; the last field
// keeps any further line feeds, and missing fields are empty.
std::vector<std::string> fields(const uint8_t* data, size_t size, size_t count);

// A listing of everything under `folder` but the subtree `skip`: each
// entry's path and type, and a file's size and modification time, so that
// two listings differ when anything outside `skip` was written.
std::string listingOutside(const std::string& folder, const std::string& skip);

// Aborts unless every symbolic link under `folder` points inside it.
void requireLinksInside(const std::string& folder);

// `bytes` compressed with zlib's DEFLATE: raw with `windowBits` -15, in a
// gzip wrapper with 31. The package targets compress what the fuzzer makes,
// so that it works on the archive's or the index's own structure.
std::string compress(std::string_view bytes, int windowBits);

// Aborts with `what` when `condition` is false.
void require(bool condition, const char* what);

}  // namespace ombrel::fuzz
