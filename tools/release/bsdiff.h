// Writing binary patches in the delta format: the bsdiff method (suffix
// array of the old file from libdivsufsort, approximate matches extended
// forwards and backwards) with LEB128 varint controls and the control,
// difference and extra blocks each as raw DEFLATE.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrel::release {

// The patch turning `old` into `updated`, or nothing when the old file is
// too large to index (2 GiB and more).
std::optional<std::string> makePatch(std::string_view old, std::string_view updated);

}  // namespace ombrel::release
