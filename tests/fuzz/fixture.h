// What the fuzz targets share: a scratch folder made once per run and
// removed at exit, the splitting of one input into fields, and the check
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

// Aborts with `what` when `condition` is false.
void require(bool condition, const char* what);

}  // namespace ombrel::fuzz
